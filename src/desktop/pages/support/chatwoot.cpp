/*
 * Recognises the Chatwoot widget's addresses, adds a conversation to them, and reads and writes
 * its messages. These are JSON behind a fixed prefix, in both directions. The functions keep no
 * state; the chat window calls them and passes their scripts to the web view.
 */
#include "desktop/pages/support/chatwoot.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include "base/crypto.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/support/chat_visitor.h"

namespace fenwa::desktop::Chatwoot {
namespace {

constexpr QLatin1String kPrefix("chatwoot-widget:");
constexpr QLatin1String kConversation("cw_conversation=");
constexpr qsizetype kLongestToken = 4096;

// Without the prefix, or with broken JSON, the document is null. Looking up a field in it gives an
// undefined value, so callers need no check of their own.
QJsonDocument contentOf(const QString& message) {
  if (!message.startsWith(kPrefix)) return {};
  return QJsonDocument::fromJson(message.sliced(kPrefix.size()).toUtf8());
}

}  // namespace

QString bridgeScript() {
  // The widget's calls are forwarded to the web view's message handler. The catch keeps a failing
  // handler from breaking the page's own script.
  return QString(
             "window.ReactNativeWebView={postMessage:function(m){"
             "try{window.webkit.messageHandlers.%1.postMessage(String(m));}catch(e){}}};")
      .arg(kMessageHandler);
}

bool isWidget(const QString& address) {
  return address.contains("/widget?", Qt::CaseInsensitive) &&
         address.contains("website_token=", Qt::CaseInsensitive);
}

bool isToken(const QString& text) {
  // Three base64url parts joined by dots, as in a JWT, of which only the last may be empty: "a.b."
  // passes, "a.b" does not. \z, unlike $, also refuses a line break at the end.
  static const QRegularExpression shape(R"(\A[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*\z)");
  return text.size() <= kLongestToken && shape.match(text).hasMatch();
}

QString key(const QString& email, const QString& address) {
  // Cuts off the fragment and the conversation, so an address has the same key before and after
  // withConversation() has added a token.
  const QString widget = address.section('#', 0, 0).section('&' + kConversation, 0, 0);
  const std::string digest = crypto::Sha256Hex((visitorIdentity(email) + '\n' + widget).toStdString());
  return "chatwoot." + QString::fromStdString(digest).first(16);
}

QString withConversation(const QString& address, const QString& token) {
  // A conversation that the address already names is kept.
  if (token.isEmpty() || address.contains(kConversation)) return address;
  // The parameter has to go before the fragment to be part of the query: "w?a=1#x" becomes
  // "w?a=1&cw_conversation=T#x".
  const qsizetype fragment = address.section('#', 0, 0).size();
  return QString(address).insert(fragment, '&' + kConversation + QUrl::toPercentEncoding(token));
}

QString loadedToken(const QString& message) {
  const QJsonDocument content = contentOf(message);
  const QString token = content["config"]["authToken"].toString();
  return content["event"] == "loaded" && isToken(token) ? token : QString();
}

bool isCloseRequest(const QString& message) { return contentOf(message)["type"] == "close-widget"; }

QString setUserScript(const Account& account) {
  const QString email = Format::withoutEdgeSpaces(account.email);
  if (email.isEmpty()) return {};
  QStringList attributes;
  for (const AccountRow& row : accountRows(account)) attributes << js(row.attribute) + ':' + js(row.value);
  // Both values go into one call of arg(), so a "%2" inside the e-mail is not taken for a
  // placeholder.
  const QString message =
      QString(
          R"({"event":"set-user","identifier":%1,"user":{"email":%1,"name":%1,"custom_attributes":{%2}}})")
          .arg(js(email), attributes.join(','));
  // Quoted a second time: the values are already literals within the JSON, and here the whole
  // message becomes a literal within the script.
  return "window.postMessage(" + js(kPrefix + message) + ",'*');";
}

}  // namespace fenwa::desktop::Chatwoot
