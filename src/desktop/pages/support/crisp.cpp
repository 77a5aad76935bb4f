/*
 * Recognises Crisp pages, adds the visitor's e-mail to their addresses, and builds the script that
 * introduces the user. The service's host comes from the protocol code. The script is run after
 * the page has finished, but the page's command queue may appear later still, so the script polls
 * for it.
 */
#include "desktop/pages/support/crisp.h"

#include "desktop/i18n/format.h"
#include "desktop/pages/support/chat_visitor.h"
#include "protocol/support_chat.h"

namespace fenwa::desktop::Crisp {
namespace {

QString domain() { return QString::fromStdString(protocol::ChatHost()); }

QString introduction(const Account& account) {
  const QString email = Format::withoutEdgeSpaces(account.email);
  if (email.isEmpty()) return {};
  // "ann@mail" gives "ann". Empty parts are skipped, so "@mail" gives "mail", and a lone "@" falls
  // back on the whole text.
  const QString nickname = email.split('@', Qt::SkipEmptyParts).value(0, email);
  QStringList rows;
  for (const AccountRow& row : accountRows(account)) rows << '[' + js(row.label) + ',' + js(row.value) + ']';
  return QString(R"(c.push(["set","user:email",[%1]]);)"
                 R"(c.push(["set","user:nickname",[%2]]);)"
                 R"(c.push(["set","session:data",[[%3]]]);)")
      .arg(js(email), js(nickname), rows.join(','));
}

}  // namespace

bool isPage(const QUrl& url) {
  // The leading slashes make QUrl read the text as a host with an optional port, not as a path.
  const QUrl service("//" + domain());
  if (service.port() != -1 && service.port() != url.port()) return false;
  // The dot matters: for the host "chat.test", "a.chat.test" passes and "achat.test" does not.
  return url.host() == service.host() || url.host().endsWith('.' + service.host());
}

QString withEmail(const QString& address, const QString& email) {
  const QString trimmed = Format::withoutEdgeSpaces(email);
  if (trimmed.isEmpty() || !address.contains(domain(), Qt::CaseInsensitive) ||
      address.contains("user_email=")) {
    return address;
  }
  // The last argument forces these four characters to be encoded too, so "a.b" becomes "a%2Eb".
  return address + "&user_email=" + QUrl::toPercentEncoding(trimmed, {}, "-._~");
}

QString script(const Account& account) {
  // Looks four times a second and gives up on the 61st try, after about 15 seconds. The timer is
  // cleared before the commands are pushed, so they are sent only once.
  return "(function(){var n=0;var t=setInterval(function(){var c=window.$crisp;"
         "if(c&&c.push){clearInterval(t);try{" +
         introduction(account) +
         R"(c.push(["do","chat:show"]);c.push(["do","chat:open"]);}catch(e){}})"
         "else if(++n>60){clearInterval(t);}},250);})();";
}

}  // namespace fenwa::desktop::Crisp
