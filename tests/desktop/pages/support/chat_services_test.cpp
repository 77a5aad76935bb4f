/*
 * Checks the helpers behind the support chat without opening a web view: who the visitor is, what
 * is told to the chat pages, which of their messages are accepted and where conversation tokens
 * are kept. Account data goes outward into scripts and addresses, so those tests look at quoting
 * and encoding. Messages and tokens come inward from a page, so those tests look at what is
 * refused. The token tests use the fixture itself as an in-memory keychain.
 */
#include <QJsonDocument>

#include "desktop/pages/support/chat_visitor.h"
#include "desktop/pages/support/chatwoot.h"
#include "desktop/pages/support/conversation_tokens.h"
#include "desktop/pages/support/crisp.h"
#include "protocol/support_chat.h"
#include "support/desktop/model_fixture.h"

namespace fenwa::desktop {
namespace {

const QString kWidget = "https://chat.test/widget?website_token=t";

// Inserts the token unquoted, so a caller passes a JSON string through js(), or a bare value such
// as 1 to test a token of the wrong type.
QString loaded(const QString& token) {
  return R"(chatwoot-widget:{"event": "loaded", "config": {"authToken": )" + token + "}}";
}

TEST(ChatVisitorTest, OneAddressIsOneIdentityHoweverItIsWritten) {
  // The fixed value guards the derivation itself: if it changed, a returning visitor would get
  // another identity. Spaces and capitals in the address must not matter.
  EXPECT_EQ(profileID(" Ada@Example.com\t").toString(), "{79727736-e818-5dbe-aaa8-0cac90d37dde}");
  EXPECT_EQ(profileID(" "), profileID({}));
  EXPECT_NE(profileID("guest"), profileID({}));
  // The fragment, the conversation and the locale vary between visits to one widget. If they
  // entered the key, the stored token would no longer be found.
  for (const char* tail : {"", "#/messages", "&cw_conversation=a.b.c&locale=zh"}) {
    EXPECT_EQ(Chatwoot::key(" Ada@Example.com", kWidget + tail), "chatwoot.5b8d1edda55323de") << tail;
  }
}

TEST(ChatVisitorTest, DescribesTheAccount) {
  const auto values = [](const Account& account) {
    QStringList texts;
    for (const AccountRow& row : accountRows(account)) texts << row.value;
    return texts.join('|');
  };
  // Without has_plan, the plan's name and expiry are left out even though both are set.
  EXPECT_EQ(values({.plan_name = "Old", .expired_at = 1}), "0|-|-|0.00 GB|0.00 GB");
  // Balances are in hundredths, so -150 gives -1.5. 1610612736 bytes are 1.5 times 2^30, shown as
  // 1.50 GB. A plan without an expiry counts as unlimited.
  EXPECT_EQ(values({.plan_name = "Pro", .has_plan = true, .used = 1610612736, .balance = -150}),
            "-1.5|Pro|长期有效|1.50 GB|0.00 GB");
  // Built from local time, so the expected date holds in whatever time zone the test runs.
  const qint64 noon = QDateTime(QDate(2030, 2, 3), QTime(12, 0)).toSecsSinceEpoch();
  EXPECT_EQ(values({.has_plan = true, .expired_at = noon, .total = 1LL << 40, .balance = 10000}),
            "100||2030-02-03|0.00 GB|1024.00 GB");
}

TEST(ChatwootTest, HostileAccountTextsStayDataInTheSetUserScript) {
  // Holds what could end the string literal, the line or the script element, and %1%2, which a
  // later QString::arg would replace.
  const QString hostile = "');\"\\\n</script>\u2028%1%2 套餐😀";
  const QString script =
      Chatwoot::setUserScript({.email = " A%2@b.c ", .plan_name = hostile, .has_plan = true});
  ASSERT_TRUE(script.startsWith("window.postMessage(") && script.endsWith(",'*');"));
  EXPECT_FALSE(script.contains('<') || script.contains('\n') || script.contains(QChar::LineSeparator));

  // Cuts off the call up to its first parenthesis and the six characters ,'*'); at the end. What
  // remains is a string literal, and the brackets are added because QJsonDocument parses just
  // arrays and objects at the top level.
  const QString literal = script.section('(', 1).chopped(6);
  const QString message = QJsonDocument::fromJson(('[' + literal + ']').toUtf8())[0].toString();
  const QJsonDocument content = QJsonDocument::fromJson(message.section(':', 1).toUtf8());
  EXPECT_EQ(content["identifier"].toString(), "A%2@b.c");
  EXPECT_EQ(content["user"]["custom_attributes"]["plan"].toString(), hostile);
  EXPECT_EQ(Chatwoot::setUserScript({.email = " "}), "");
}

TEST(ChatwootTest, TakesOnlyWellFormedMessages) {
  // 4 + 4092 characters make 4096, the longest token accepted; one more is refused below.
  const QString longest = "a.b." + QString(4092, 'c');
  for (const QString& token : {QString("a-1.B_2.c"), QString("a.b."), longest}) {
    EXPECT_EQ(Chatwoot::loadedToken(loaded(js(token))), token);
  }
  // Covers a token that is too long, has two or four parts, holds a newline or an ampersand, or is
  // not a string, and then a damaged prefix, an array and another event. The newline case matters
  // because $ in a pattern also matches just before a final newline.
  for (const QString& message :
       {loaded(js(longest + 'c')), loaded(js("a.b")), loaded(js("a.b.c.d")), loaded(js("a.b.c\n")),
        loaded(js("a.b.c&x")), loaded("1"), loaded(js("a.b.c")).sliced(1), QString("chatwoot-widget:[]"),
        loaded(js("a.b.c")).replace("loaded", "other")}) {
    EXPECT_EQ(Chatwoot::loadedToken(message), "") << message.left(80).toStdString();
  }
  // The request to close is carried by "type"; the same word under "event" does not count.
  EXPECT_TRUE(Chatwoot::isCloseRequest(R"(chatwoot-widget:{"type": "close-widget"})"));
  EXPECT_FALSE(Chatwoot::isCloseRequest(R"(chatwoot-widget:{"event": "close-widget"})"));
}

TEST(ChatwootTest, RecognisesAndResumesWidgetAddresses) {
  EXPECT_TRUE(Chatwoot::isWidget(kWidget.toUpper()));
  EXPECT_FALSE(Chatwoot::isWidget("https://chat.test/widget?id=t"));
  // The parameter goes before the first #, and the rest, even a second #, stays as it was. A plus
  // is encoded because a query may read it as a space. A conversation already in the address is
  // kept.
  EXPECT_EQ(Chatwoot::withConversation(kWidget + "#/a#b", "a+.~"), kWidget + "&cw_conversation=a%2B.~#/a#b");
  EXPECT_EQ(Chatwoot::withConversation(kWidget + "&cw_conversation=x", "a.b.c"),
            kWidget + "&cw_conversation=x");
  EXPECT_EQ(Chatwoot::withConversation(kWidget, {}), kWidget);
}

TEST(CrispTest, TellsOnlyItsOwnPagesWhoTheUserIs) {
  const QString domain = QString::fromStdString(protocol::ChatHost());
  const QString page = "https://" + domain.toUpper() + "/chat/embed/?website_id=w";
  // The address is trimmed, and even its dots are encoded. An existing user_email wins over the
  // account's.
  EXPECT_EQ(Crisp::withEmail(page, " A.b@c.d "), page + "&user_email=A%2Eb%40c%2Ed");
  EXPECT_EQ(Crisp::withEmail(page + "&user_email=x", "a@b"), page + "&user_email=x");
  EXPECT_EQ(Crisp::withEmail(page, {}), page);
  EXPECT_EQ(Crisp::withEmail("https://other.test/?a", "a@b"), "https://other.test/?a");

  EXPECT_TRUE(Crisp::isPage(page));
  EXPECT_TRUE(Crisp::isPage("https://eu." + domain));
  // The domain stands here in the path, as the end of a longer name, as the start of another host
  // and as a user name. None of these makes the host its own.
  for (const char* other :
       {"https://other.test/%1", "https://evil%1", "https://%1.other.test", "https://%1@a.test"}) {
    EXPECT_FALSE(Crisp::isPage(QString(other).arg(domain))) << other;
  }
  EXPECT_FALSE(Crisp::script({}).contains("user:"));
}

class ConversationTokensTest : public testing::ModelTest, private Keychain {
 protected:
  // As after a restart.
  QString tokenOf(const QString& key) {
    // Differs from the empty string, so a callback that was not called can be told from one that
    // found nothing.
    QString token = "unanswered";
    ConversationTokens(*this, model.settings()).read(key, &model, [&](const QString& found) {
      token = found;
    });
    return token;
  }
  void store(const QString& key, const QString& token) {
    ConversationTokens(*this, model.settings()).store(key, token);
  }

  QHash<QString, QString> items;

 private:
  // Calls back before it returns. tokenOf relies on that, since it returns its local variable
  // right after the read.
  void read(const QString& key, QObject*, std::function<void(const QString&)> done) override {
    done(items.value(key));
  }
  void write(const QString& key, const QString& secret) override { items[key] = secret; }
};

TEST_F(ConversationTokensTest, LiveInTheKeychainAndLeaveTheDefaults) {
  store("chatwoot.new", "a.b.c");
  // The ampersand makes this token malformed, so it must be read as none and not reach an address.
  items["chatwoot.damaged"] = "a.b&c";
  // A token left in the defaults is still found, but reading it moves it to the keychain and
  // removes it here.
  defaults.setValue("chatwoot.old", "d.e.f");

  EXPECT_EQ(tokenOf("chatwoot.new"), "a.b.c");
  EXPECT_EQ(tokenOf("chatwoot.damaged"), "");
  EXPECT_EQ(tokenOf("chatwoot.old"), "d.e.f");
  EXPECT_EQ(items["chatwoot.old"], "d.e.f");
  EXPECT_TRUE(defaults.allKeys().filter("chatwoot").isEmpty());
}

}  // namespace
}  // namespace fenwa::desktop
