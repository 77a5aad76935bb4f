/*
 * Runs the support chat in its window against a local sandbox server, with the core's answers
 * scripted. offer() decides which address, hosts and pins the app is told, serve() what the page
 * does, and open() starts a new journal and opens the chat. Pages report back by posting to
 * /chat/event, so tests wait for those events, since the web engine works in its own time. The
 * test clock moves just the app's own timers.
 */
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <gmock/gmock.h>

#include "base/file.h"
#include "desktop/pages/support/support_chat.h"
#include "platform/folders.h"
#include "support/desktop/window_fixture.h"
#include "support/sandbox/sandbox.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::Key;
using ::testing::Not;
using testing::Settle;
using testing::SettleUntil;

constexpr char kUnreachable[] = "客服页面加载失败，请检查网络后重新打开";

// The real web view on the sandbox's pages, whose certificate only a pin makes trusted.
class SupportChatTest : public testing::WindowTest {
 protected:
  // The members are built before this body runs, so place is ready to be offered.
  SupportChatTest() { offer(place); }

  // Puts the same place into both answers, the general info and the one to opening support. The
  // key is dereferenced, so an offered place must have one, even if it is empty.
  void offer(const SupportPlace& offered) {
    const QJsonArray hosts = QJsonArray::fromStringList(offered.hosts);
    const QJsonArray pins = QJsonArray::fromStringList(offered.pins);
    const QJsonObject info{{"support_url", offered.url}, {"support_hosts", hosts}, {"support_pins", pins}};
    core.Answer(protocol::kInfo, QJsonDocument(info).toJson());
    const QJsonObject answer{{"url", offered.url}, {"key", *offered.key}, {"hosts", hosts}, {"pins", pins}};
    core.Answer(protocol::kSupportOpen, QJsonDocument(answer).toJson());
  }

  // Replaces a page with a script, which can report(event) to the journal and post(message) as a widget.
  void serve(const std::string& path, const std::string& script) {
    // A test may serve one path twice, so the earlier page is taken away first.
    sandbox.Lift(path);
    const std::string page = R"(<body><script>
      const report = event => fetch("/chat/event", {method: "POST", body: new URLSearchParams({event})});
      const post = message => ReactNativeWebView.postMessage("chatwoot-widget:" + JSON.stringify(message));)";
    sandbox.Inject({.Path = path,
                    .Status = 200,
                    .Body = page + script + "</script>",
                    .Headers = {{"Content-Type", "text/html"}}});
  }

  // Null once the chat has closed, so it must be asked again after each step that may close or
  // replace the window.
  QWidget* chat() { return Window().supportChat().window(); }

  // Clears the journal first, so that widgetRequest() and reported() see requests of this opening
  // and not those of an earlier one.
  void open() {
    sandbox.ForgetReceived();
    model.openSupport();
    Settle();
  }

  void reopen() {
    chat()->close();
    open();
  }

  // Whether a chat's folder holds a cookie of that name. A closed chat's cookies reach it from the engine's
  // own process, a moment after the chat has gone.
  static bool cookieStored(std::string_view name) {
    const auto support = platform::UserSupportFolder();
    if (!support) return false;
    // The engine may add or remove files during the walk. With an error code, a vanished entry
    // ends this attempt instead of throwing, and the caller tries again.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(*support, error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->path().filename() != "Cookies") continue;
      // Looks for the name among the raw bytes of the cookie file, without opening it as a
      // database.
      if (ReadFile(entry->path()).value_or("").contains(name)) return true;
    }
    return false;
  }

  // "page" once that is shown, or the text of the failure.
  QString outcome() {
    // Needs an open chat. It waits until the note is hidden or has changed from the connecting
    // text, so either way of ending the load stops the wait.
    const auto* note = chat()->findChild<QLabel*>("chatStatus");
    EXPECT_TRUE(SettleUntil([&] { return !note->isVisible() || note->text() != "正在连接客服…"; }));
    return chat()->findChild<QWidget*>("chatPage")->isVisible() ? "page" : note->text();
  }

  // Waits for the page to report the event, and answers its detail.
  QByteArray reported(const std::string& event) {
    // Searches the journal from its oldest entry, so with several reports of one event the first
    // since open() gives the detail.
    std::string detail;
    EXPECT_TRUE(SettleUntil([&] {
      for (auto& request : sandbox.Received("/chat/event")) {
        detail = request.Params["detail"];
        if (request.Params["event"] == event) return true;
      }
      return false;
    })) << event;
    return QByteArray::fromStdString(detail);
  }

  // Fails if the page has not been asked for yet, so call it after outcome() or reported().
  testing::SandboxRequest widgetRequest() { return sandbox.Received("/widget").at(0); }

  QString widgetAt(const std::string& server) {
    return QString::fromStdString(server + "/widget?website_token=t");
  }

  // The order of these three matters: info refers to the sandbox, and place is built from info.
  testing::Sandbox sandbox;
  const testing::SandboxInfo& info = sandbox.Info();
  const SupportPlace place{widgetAt(info.PanelUrls[0]),
                           widgetAt(info.PanelUrls[0]),
                           {"127.0.0.1"},
                           {QString::fromStdString(info.Pin)}};
};

TEST_F(SupportChatTest, IntroducesTheUserAndResumesTheConversationOnABackupPage) {
  Start();
  // Keeps the answer back so that the connecting note can be seen before the page replaces it.
  core.Hold(protocol::kSupportOpen);
  Click("support");
  EXPECT_EQ(chat()->findChild<QLabel*>("chatStatus")->text(), "正在连接客服…");
  core.Release(protocol::kSupportOpen);
  ASSERT_EQ(outcome(), "page");
  const QJsonValue user = QJsonDocument::fromJson(reported("set-user"))["user"];
  EXPECT_EQ(user["email"].toString(), "ada@example.com");
  EXPECT_EQ(user["custom_attributes"]["balance"].toString(), "12.5");
  const QString token = QJsonDocument::fromJson(reported("loaded"))["authToken"].toString();

  const QWidget* first = chat();
  // A second opening must reuse the window and ask the core nothing more.
  open();
  EXPECT_EQ(chat(), first);
  EXPECT_EQ(core.Count(protocol::kSupportOpen), 1u);

  // Just the address changes; the key stays that of the first page. The token is stored under that
  // key, so the conversation is found again on another server.
  SupportPlace backup = place;
  backup.url = widgetAt(info.PanelUrls[1]);
  offer(backup);
  reopen();
  ASSERT_EQ(outcome(), "page");
  EXPECT_EQ(widgetRequest().Listener, "backup");
  EXPECT_EQ(widgetRequest().Params["cw_conversation"], token.toStdString());
  EXPECT_EQ(SupportCache::load("test", model.settings()), backup);
  // The token must not have been written to the plain settings.
  EXPECT_TRUE(defaults.allKeys().filter("chatwoot").isEmpty());
}

TEST_F(SupportChatTest, TrustsAPinnedKeyOnlyForTheWindowThatWasGivenThePin) {
  // A skew of 100 is not enough to blame the clock, so the certificate failure below gives the
  // general message, unlike the -300 in the next test.
  status["clock_skew"] = 100;
  Start();
  open();
  EXPECT_EQ(outcome(), "page");

  SupportPlace unpinned = place;
  // Has the 32 bytes of a SHA-256 hash but fits no key here. The page accepted a moment ago must
  // not help the new window.
  unpinned.pins = {QByteArray(32, 'x').toBase64()};
  offer(unpinned);
  reopen();
  EXPECT_EQ(outcome(), kUnreachable);
  // The connection ends during the TLS handshake, before a request could be sent.
  EXPECT_TRUE(sandbox.Received("/widget").empty());
}

TEST_F(SupportChatTest, BlamesAWrongClockOnlyForACertificateFailure) {
  status["clock_skew"] = -300;
  // Leaves out hosts and pins, so the sandbox's certificate is refused.
  offer({place.url, place.key});
  Start();
  open();
  EXPECT_TRUE(outcome().startsWith("系统时间不对"));

  // The clock is still wrong, but now nothing answers at all, and that must not be blamed on it.
  sandbox.Stop("panel");
  reopen();
  EXPECT_EQ(outcome(), kUnreachable);
}

TEST_F(SupportChatTest, ShowsAnErrorStatusAsAPageAndGivesUpOnSilence) {
  Start();
  for (const char* body : {"Sorry", ""}) {
    // An error status still counts as a loaded page, even with an empty body. Times = 1 lets each
    // round use its own injection.
    sandbox.Inject({.Path = "/widget", .Times = 1, .Status = 500, .Body = body});
    open();
    EXPECT_EQ(outcome(), "page") << body;
    chat()->close();
  }

  sandbox.Inject({.Path = "/widget", .Hold = true});
  open();
  // The request must have arrived before the clock moves, so that the 60 s run out on a server
  // that is silent and not on a page that has yet to be asked for.
  ASSERT_TRUE(SettleUntil([&] { return !sandbox.Received("/widget").empty(); }));
  clock.Advance(60s);
  EXPECT_EQ(outcome(), kUnreachable);
}

TEST_F(SupportChatTest, HeedsOnlyTheMainFrameOfTheWidgetsHost) {
  // The three pages form a chain: this one embeds /terms, whose message makes it move on to
  // /privacy on the other site. The text passes through fmt::format, so a brace other than the
  // placeholder would have to be doubled.
  serve("/widget", fmt::format(R"(
      document.body.appendChild(document.createElement("iframe")).src = "/terms";
      if (!window.qt && !window.QWebChannel) report("no channel");
      onmessage = () => location = "{}/privacy";)",
                               info.Website));
  // From an inner frame, tries to close the chat with a hand-made event. It wakes its parent just
  // when it finds no bridge and its report has gone through, so the later "posted" also proves
  // this step.
  serve("/terms", R"(
      const detail = 'chatwoot-widget:{"type": "close-widget"}';
      document.dispatchEvent(new CustomEvent("fenwaChatwoot", {detail}));
      if (!window.webkit && !window.ReactNativeWebView) report("no bridge").then(() => parent.postMessage(0));)");
  // Runs in the main frame but on another host, and claims the widget's origin for itself. Neither
  // the token nor the request to close may be taken from it.
  serve("/privacy", R"(
      self.origin = "https://127.0.0.1";
      post({event: "loaded", config: {authToken: "a.forged.token"}});
      post({type: "close-widget"});
      // Long enough for the channel to open and deliver both.
      (async () => { for (let i = 0; i < 20; ++i) await fetch("/generate_204"); report("posted"); })();)");
  Start();
  open();
  reported("no channel");
  reported("posted");
  // The requests to close from the inner frame and from the other host had no effect.
  ASSERT_TRUE(chat());

  // The same message from the widget's own main frame does close the window, which shows that the
  // earlier ones failed because of their sender.
  serve("/widget", R"(post({type: "close-widget"}))");
  reopen();
  ASSERT_TRUE(SettleUntil([&] { return !chat(); }));
  // The forged token was not stored, or this opening would have tried to resume its conversation.
  EXPECT_THAT(widgetRequest().Params, Not(Contains(Key("cw_conversation"))));
}

TEST_F(SupportChatTest, StaysOnTheWebAndSendsNewWindowsToTheBrowser) {
  // If the data: frame ran, its message would change the opened address to data-frame-ran. The
  // closing tag is split because the parser would otherwise end the outer script there.
  serve("/widget", R"(
      let page = "help";
      document.body.appendChild(document.createElement("iframe")).src =
          "data:text/html,<script>parent.postMessage(0, '*')<" + "/script>";
      onmessage = () => page = "data-frame-ran";
      onkeydown = () => open("https://example.test/" + page);
      onload = () => report("ready");)");
  Start();
  open();
  ASSERT_EQ(outcome(), "page");
  reported("ready");
  // Only a user's gesture may open a window.
  ASSERT_TRUE(SettleUntil([&] {
    // The key is sent again on each attempt until a link has opened, as the page may not take
    // input at once. More than one press may get through, hence the check on each link.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, {}, "a");
    if (openedLinks.isEmpty()) QApplication::sendEvent(chat()->focusWidget(), &key);
    return !openedLinks.isEmpty();
  }));
  EXPECT_THAT(openedLinks, ::testing::Each("https://example.test/help"));
}

TEST_F(SupportChatTest, ClosesAtSignOutAndSharesNoCookiesWithTheNextVisitor) {
  serve("/widget", R"(document.cookie = "seen=1; max-age=3600"; report("set");)");
  Start();
  open();
  reported("set");
  chat()->close();
  // The next chat must find the cookie on disk, so reopening has to wait until it was written
  // there.
  ASSERT_TRUE(SettleUntil([] { return cookieStored("seen"); }));
  open();
  reported("set");
  EXPECT_EQ(widgetRequest().Headers["cookie"], "seen=1");

  // Signing out closes the open chat and makes the next one belong to another visitor, whose first
  // request must carry no cookie.
  model.showAuth();
  ASSERT_TRUE(SettleUntil([&] { return !chat(); }));
  open();
  ASSERT_TRUE(chat()) << "one opened from the sign-in view stays";
  reported("set");
  EXPECT_THAT(widgetRequest().Headers, Not(Contains(Key("cookie"))));
}

TEST_F(SupportChatTest, FallsBackOnTheRememberedPinsWhenTheCoreDoesNotAnswer) {
  offer({place.url, place.key});
  core.Refuse(protocol::kSupportOpen, "no");
  Start();
  // Must follow Start(), which remembers the place from the core's info. That place has no pins
  // here and would replace this one.
  SupportCache::save(place, "test", model.settings());
  open();
  EXPECT_EQ(outcome(), "page");
}

TEST_F(SupportChatTest, OpensFromTheStartUpScreenWhileTheCoreIsDown) {
  // The core gives no answer in this test, so the remembered place is all that the chat has to go
  // on.
  SupportCache::save(place, "test", model.settings());
  core.StopListening();
  Start();
  clock.Advance(20s);
  Click("联系客服");
  EXPECT_EQ(outcome(), "page");
  reported("loaded");
}

TEST_F(SupportChatTest, SignsInToACrispPage) {
  const QString server = "127.0.0.1:" + QString::number(info.SitePort);
  // Makes the sandbox's site count as the chat host. The variable belongs to the whole process, so
  // it is removed at the end, or later tests would see it.
  qputenv("FENWA_CHAT_HOST", server.toUtf8());
  const QString address = "http://" + server + "/chat/embed/?website_id=w";
  offer({address, address});
  Start();
  open();
  reported("chat:open");
  EXPECT_EQ(sandbox.Received("/chat/embed/").at(0).Params["user_email"], "ada@example.com");
  EXPECT_EQ(reported("user:nickname"), R"(["ada"])");
  EXPECT_TRUE(reported("session:data").startsWith(R"([[["Balance","12.5"],["Plan","标准版"],)"));
  // The address itself is enough for such a page, so the core is not asked to open support.
  EXPECT_EQ(core.Count(protocol::kSupportOpen), 0u);
  qunsetenv("FENWA_CHAT_HOST");
}

TEST_F(SupportChatTest, SitsInTheMainWindowsCornerAndMovesWithIt) {
  Start();
  EXPECT_EQ(SupportCache::load("test", model.settings()), place);
  // Lifts the minimum size, which could keep the window from shrinking to the 300 of the first
  // case.
  Window().setMinimumSize(0, 0);
  // Pairs the main window's height with the chat's. 500 gives 420, which is 80 less; 300 is held
  // at no less than 320 and 900 at no more than 560.
  for (const auto& [main, expected] : {std::pair{300, 320}, {500, 420}, {900, 560}}) {
    // resize() does not count the frame, so the frame's share is taken off to make the outer
    // height equal main.
    Window().resize(900, main - (Window().frameGeometry().height() - Window().height()));
    open();
    // Moved after the chat has opened, so the gap of 20 by 20 checked below shows that the chat
    // followed.
    Window().move(Window().pos() + QPoint(30, 10));
    Settle();
    EXPECT_EQ(chat()->size(), QSize(380, expected));
    EXPECT_EQ(Window().frameGeometry().bottomRight() - chat()->geometry().bottomRight(), QPoint(20, 20));
    chat()->close();
  }

  // A hidden main window has no corner to sit in, so the chat goes to the middle of its screen.
  Window().hide();
  open();
  EXPECT_EQ(chat()->geometry().center(), chat()->screen()->availableGeometry().center());
}

TEST_F(SupportChatTest, OpensNoWindowForAnAddressOffTheWeb) {
  offer({"file:///etc/passwd", ""});
  Start();
  open();
  // An address that is not for the web must not reach the browser either.
  EXPECT_FALSE(chat());
  EXPECT_TRUE(openedLinks.isEmpty());
}

}  // namespace
}  // namespace fenwa::desktop
