/*
 * Turns an e-mail address and an account into what the chat code hands on: an identity, a profile
 * ID hashed from it, rows of text, and literals for scripts. A change to how the identity is
 * formed also changes the profile ID, and with it the folder where the visitor's web data is
 * found.
 */
#include "desktop/pages/support/chat_visitor.h"

#include <QCryptographicHash>

#include "desktop/i18n/format.h"

namespace fenwa::desktop {
namespace {

// Counts in units of 2^30 bytes, so 1610612736 bytes are 1.5 GB.
QString gigabytes(qint64 bytes) { return Format::fixed(double(bytes) / (1 << 30), 2) + " GB"; }

QString expiry(qint64 seconds) {
  return seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds).date().toString(Qt::ISODate) : "长期有效";
}

}  // namespace

QString visitorIdentity(const QString& email) {
  const QString address = Format::withoutEdgeSpaces(email).toLower();
  // The prefix keeps an account's identity from ever being equal to the guest's.
  return address.isEmpty() ? "guest" : "u-" + address;
}

QUuid profileID(const QString& email) {
  QByteArray bytes = QCryptographicHash::hash(visitorIdentity(email).toUtf8(), QCryptographicHash::Sha256);
  // The marks of a name-based UUID.
  bytes[6] = char((bytes[6] & 0x0F) | 0x50);
  // Keeps the low six bits and sets the top two to 10, so FF becomes BF. Only the first 16 of the
  // hash's 32 bytes are used.
  bytes[8] = char((bytes[8] & 0x3F) | 0x80);
  return QUuid::fromRfc4122(bytes.first(16));
}

QList<AccountRow> accountRows(const Account& account) {
  // The balance is in cents: 1250 is shown as 12.5. Without a plan, both plan rows hold a dash.
  return {{"Balance", "balance", Format::trimmed(double(account.balance) / 100, 2)},
          {"Plan", "plan", account.has_plan ? account.plan_name : "-"},
          {"ExpireTime", "expire_time", account.has_plan ? expiry(account.expired_at) : "-"},
          {"UsedTraffic", "used_traffic", gigabytes(account.used)},
          {"AllTraffic", "all_traffic", gigabytes(account.total)}};
}

QString js(const QString& text) {
  QString literal = "\"";
  for (const QChar c : text) {
    // Escaping the angle brackets keeps a text such as </script> from ending a script element.
    // Control characters and the two Unicode separators could break the literal across lines.
    if (c < u' ' || c == u'<' || c == u'>' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      literal += QString::asprintf("\\u%04x", c.unicode());
      continue;
    }
    if (c == u'"' || c == u'\\') literal += '\\';
    literal += c;
  }
  return literal + '"';
}

}  // namespace fenwa::desktop
