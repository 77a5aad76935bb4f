/*
 * Shows a chat page in the plugin's web view and acts as that view's delegate. start() sets the
 * place, and the page is loaded at once or, for a Chatwoot widget, after its token has been read.
 * From then on stage_ decides whether the page or a status text is visible; the view's news and
 * the time limit change it. A widget also sends messages, which can close the window or supply a
 * token to store.
 */
#include "desktop/pages/support/chat_window.h"

#include "desktop/design/design.h"
#include "desktop/pages/support/chat_visitor.h"
#include "desktop/pages/support/chatwoot.h"
#include "desktop/pages/support/crisp.h"
#include "desktop/pages/support/support_trust.h"
#include "platform/folders.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::seconds kLoadTimeLimit(60);
constexpr qint64 kHarmfulSkewSeconds = 120;

bool isWeb(const QUrl& url) { return url.scheme() == "https" || url.scheme() == "http"; }

}  // namespace

// makeView() runs while the members are being set up, and webOptions() reads model_ and visit_.
// Both must therefore stay declared before web_.
ChatWindow::ChatWindow(AppModel& model, ChatPlugin& plugin, ConversationTokens& tokens, Visit visit)
    : model_(model), tokens_(tokens), visit_(std::move(visit)), web_(plugin.makeView(webOptions(), *this)) {
  const auto status = [this] {
    if (stage_ == Stage::wrongClock) {
      return "系统时间不对，客服页面打不开。请在系统设置 → 通用 → 日期与时间里打开「自动设置时间和日期」，然后重新打开"_t
          .str();
    }
    return stage_ == Stage::unreachable ? "客服页面加载失败，请检查网络后重新打开"_t.str()
                                        : "正在连接客服…"_t.str();
  };
  const View note = paragraph(status, Font::regular(12), Theme::secondary, {.align = Qt::AlignHCenter});
  column(this, {column({spacer(), note.named("chatStatus"), spacer()})
                    .padding(24)
                    .background(Surface{.fill = Theme::bg})
                    .growDown()
                    .visible([this] { return stage_ != Stage::shown; }),
                View(web_.get()).named("chatPage").focused().growDown().visible([this] {
                  return stage_ == Stage::shown;
                })});
  follow(this, "在线客服"_t, [this](const QString& title) { setWindowTitle(title); });

  // One that is opened from the sign-in view stays until the phase comes back to it.
  follow(this, Value<bool>([&model] { return model.phase() == Phase::auth; }),
         [this, settingUp = true](bool signedOut) mutable {
           // The flag makes the first run do nothing, so only a later return to the sign-in phase
           // closes the window.
           if (!std::exchange(settingUp, false) && signedOut) close();
         });
}

void ChatWindow::start(const SupportPlace& place) {
  // Must come first: the token's key, the host check and the trust decision all read place_.
  place_ = place;
  if (!Chatwoot::isWidget(visit_.url)) return load(Crisp::withEmail(place.url, visit_.email));
  // With this window as the owner, the answer is dropped if the window has gone by then.
  tokens_.read(tokenKey(), this,
               [this](const QString& token) { load(Chatwoot::withConversation(place_.url, token)); });
}

WebOptions ChatWindow::webOptions() const {
  // The folder depends on the visitor's e-mail, so two accounts do not share cookies, while all
  // guests use the same one.
  const QString support = platform::UserSupportFolder().value_or(platform::TemporaryFolder()).c_str();
  WebOptions options{.dataFolder = QString("%1/%2/chat/%3")
                                       .arg(support, model_.environment().bundle.identifier,
                                            profileID(visit_.email).toString(QUuid::WithoutBraces))};
  // Other pages get neither the message handler nor the script.
  if (Chatwoot::isWidget(visit_.url)) {
    options.messageHandler = Chatwoot::kMessageHandler;
    options.startScript = Chatwoot::bridgeScript();
  }
  return options;
}

QString ChatWindow::tokenKey() const {
  // A missing key and an empty one are treated alike: the address takes their place.
  const QString key = place_.key.value_or(QString());
  return Chatwoot::key(visit_.email, key.isEmpty() ? place_.url : key);
}

bool ChatWindow::isChatHost(const QString& host) const {
  // The host must match exactly; a subdomain does not count. The test for an empty host matters
  // because an address without a host would otherwise match a page without one.
  return !host.isEmpty() && host == QUrl(place_.url).host();
}

void ChatWindow::load(const QString& address) {
  web_->load(QUrl(address));
  // The limit acts only while still connecting. A page that finishes after it is shown all the
  // same, since pageFinished() does not look at the stage.
  model_.scheduler().after(kLoadTimeLimit, this, [this] {
    if (stage_ == Stage::connecting) stage_ = Stage::unreachable;
  });
}

void ChatWindow::introduceVisitor() {
  const auto& account = model_.account();
  // The user may have switched accounts, or the page may have moved to another host, since the
  // window was opened. Both are checked just before the script runs, so that the details of one
  // account do not reach another visitor's chat.
  if (!account || account->email != visit_.email || !isChatHost(web_->url().host())) return;
  if (const QString script = Chatwoot::setUserScript(*account); !script.isEmpty()) web_->evaluate(script);
}

// Refuses other schemes, such as file.
bool ChatWindow::allowsNavigation(const QUrl& url) { return isWeb(url) || url == QUrl("about:blank"); }

void ChatWindow::newWindowRequested(const QUrl& url) {
  // Goes to the model rather than into this view; an address that is not on the web is dropped.
  if (isWeb(url)) model_.open(url.toString(QUrl::FullyEncoded));
}

bool ChatWindow::trusts(const QString& host, const QByteArray& leaf) {
  return SupportTrust::allows(host, leaf, place_);
}

void ChatWindow::pageFinished() {
  stage_ = Stage::shown;
  // Without an account an empty one is passed, so the chat still opens but nobody is introduced.
  if (Crisp::isPage(web_->url())) web_->evaluate(Crisp::script(model_.account().value_or(Account())));
}

void ChatWindow::pageFailed(bool tlsError) {
  // A page that is already on show is not replaced by an error when a later load fails.
  if (stage_ == Stage::shown) return;
  const qint64 skew = model_.status().clock_skew;
  // A clock that is off in either direction can make a valid certificate look expired or not yet
  // valid. It is blamed only for a TLS error and from 120 seconds on: -120 counts, 119 does not.
  const bool skewed = skew >= kHarmfulSkewSeconds || skew <= -kHarmfulSkewSeconds;
  stage_ = tlsError && skewed ? Stage::wrongClock : Stage::unreachable;
}

void ChatWindow::messageReceived(const QString& host, const QString& message) {
  if (!isChatHost(host)) return;
  if (Chatwoot::isCloseRequest(message)) {
    // Not from inside the view's own call.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  } else if (const QString token = Chatwoot::loadedToken(message); !token.isEmpty()) {
    // The token is stored under the key that start() reads, so the next window resumes this
    // conversation.
    tokens_.store(tokenKey(), token);
    introduceVisitor();
  }
}

}  // namespace fenwa::desktop
