/*
 * Formats amounts, sizes, times and names for display, and parses an amount typed by the user. The
 * functions are independent of each other's results and keep no state besides constant tables and
 * compiled patterns. Most build on a few helpers: fixed() for rounding, local() for dates and
 * withoutEdgeSpaces() for trimming. Byte units step by 1024.
 */
#include "desktop/i18n/format.h"

#include <algorithm>
#include <array>

#include <QHash>
#include <QRegularExpression>
#include <fmt/core.h>

#include "desktop/i18n/l.h"

namespace fenwa::desktop::Format {
namespace {

constexpr double kKiB = 1024;
constexpr double kMiB = kKiB * kKiB;
constexpr double kGiB = kMiB * kKiB;
constexpr qint64 kMaxCents = 100'000'000;

QString local(qint64 seconds, const char* pattern) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QLatin1String(pattern));
}

}  // namespace

QString fixed(double value, int digits) {
  return QString::fromStdString(fmt::format("{:.{}f}", value, digits));
}

QString trimmed(double value, int digits) {
  // Zeros are cut only while there is a decimal point: "10.0" becomes "10." and then "10", where
  // the loop stops before it could reach "1".
  QString text = fixed(value, digits);
  while (text.contains('.') && (text.endsWith('0') || text.endsWith('.'))) text.chop(1);
  return text;
}

QString money(qint64 cents) {
  // The sign is written separately because -50 / 100 is 0 and would lose it; this way -50 gives
  // "¥-0.50". Dividing before qAbs() also keeps the lowest qint64 from overflowing.
  return QString::asprintf("¥%s%lld.%02lld", cents < 0 ? "-" : "", qAbs(cents / 100), qAbs(cents % 100));
}

QString price(qint64 cents) { return cents % 100 == 0 ? "¥" + QString::number(cents / 100) : money(cents); }

std::optional<qint64> parseCents(const QString& typed) {
  // Leading zeros do not count towards the seven digits, and that limit keeps the conversion below
  // from overflowing.
  static const QRegularExpression kAmount(R"(\A0*([0-9]{1,7})(?:\.([0-9]{1,2}))?\z)");
  const auto amount = kAmount.match(withoutEdgeSpaces(typed).remove(u'¥').remove(u'￥'));
  if (!amount.hasMatch()) return std::nullopt;
  // Padding the decimals to two digits lets both parts be read as one number of cents: "12.5"
  // becomes "12" and "50", thus 1250.
  const qint64 cents = (amount.captured(1) + amount.captured(2).leftJustified(2, '0')).toLongLong();
  if (cents < 1 || cents > kMaxCents) return std::nullopt;
  return cents;
}

QString bytes(qint64 count) {
  constexpr std::array kUnits{" B", " KB", " MB", " GB", " TB"};
  auto size = static_cast<double>(count);
  size_t step = 0;
  // Stops at the last unit, so larger counts stay in TB. 1536 is divided once and gives "1.5 KB".
  for (; size >= kKiB && step + 1 < kUnits.size(); ++step) size /= kKiB;
  return trimmed(size, 1) + kUnits[step];
}

QString gb(qint64 count) {
  const double size = static_cast<double>(count) / kGiB;
  return fixed(size, size < 100 ? 1 : 0);
}

Rate rate(double bytesPerSecond) {
  if (bytesPerSecond < kMiB) return {fixed(bytesPerSecond / kKiB, 0), "KB/s"};
  return {fixed(bytesPerSecond / kMiB, 1), "MB/s"};
}

QString date(qint64 seconds) { return local(seconds, "yyyy/MM/dd"); }

QString dateTime(qint64 seconds) { return local(seconds, "yyyy/MM/dd HH:mm"); }

QString shortTime(qint64 seconds, const QDateTime& now) {
  if (seconds < 1) return {};
  const bool thisYear = QDateTime::fromSecsSinceEpoch(seconds).date().year() == now.date().year();
  return thisYear ? local(seconds, "MM/dd HH:mm") : date(seconds);
}

QString time(qint64 millis) { return local(millis / 1000, "HH:mm:ss"); }

QString duration(qint64 sinceMillis, const QDateTime& now) {
  if (sinceMillis < 1) return {};
  // A start later than `now`, as after a clock change, counts as 0 and shows "00:00".
  const qint64 seconds = std::max<qint64>(0, now.toMSecsSinceEpoch() - sinceMillis) / 1000;
  const QString withinHour = QString::asprintf("%02lld:%02lld", seconds / 60 % 60, seconds % 60);
  // Hours are not wrapped into days. 3661 seconds give 61 % 60 = 1 minute and 1 second, thus
  // "1:01:01".
  return seconds < 3600 ? withinHour : QString::number(seconds / 3600) + ':' + withinHour;
}

QString displayName(const QString& tag) {
  // Flags are pairs of regional indicator characters. Removing one usually leaves the space that
  // followed it, hence the trimming afterwards.
  static const QRegularExpression kFlag(R"([\x{1F1E6}-\x{1F1FF}\x{FE0F}])");
  return withoutEdgeSpaces(QString(tag).remove(kFlag));
}

QString region(const QString& code) {
  static const QHash<QString, QString> kRegions{
      {"HK", "香港"},     {"TW", "台湾"},     {"JP", "日本"},   {"SG", "新加坡"}, {"US", "美国"},
      {"GB", "英国"},     {"KR", "韩国"},     {"DE", "德国"},   {"FR", "法国"},   {"NL", "荷兰"},
      {"CA", "加拿大"},   {"AU", "澳大利亚"}, {"RU", "俄罗斯"}, {"IN", "印度"},   {"TR", "土耳其"},
      {"MY", "马来西亚"}, {"TH", "泰国"},     {"VN", "越南"},   {"PH", "菲律宾"}, {"ID", "印度尼西亚"},
      {"AR", "阿根廷"},   {"BR", "巴西"},     {"CN", "中国"},
  };
  // The Chinese names double as the keys for translation, so changing one here affects its lookup.
  // Codes match in either case, unlike the types in proto().
  return L::translate(kRegions.value(code.toUpper()));
}

QString proto(const QString& type) {
  static const QHash<QString, QString> kTypes{
      {"shadowsocks", "Shadowsocks"}, {"vmess", "VMess"},         {"vless", "VLESS"},
      {"trojan", "Trojan"},           {"hysteria2", "Hysteria2"}, {"tuic", "TUIC"},
      {"anytls", "AnyTLS"},           {"socks", "SOCKS5"},        {"http", "HTTP"},
  };
  return kTypes.value(type, type);
}

QString plainName(QString html) {
  static const QRegularExpression kBreak(R"(<br\s*/?>)", QRegularExpression::CaseInsensitiveOption |
                                                             QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression kTag("<[^>]+>");
  // Breaks go first, as kTag would match them too and join the lines. Tags are removed before the
  // references are decoded, so that an escaped "&lt;b&gt;" survives as the visible text "<b>".
  html.replace(kBreak, "\n").remove(kTag);
  // The ampersand comes last, so that an escaped entity is decoded only once.
  html.replace("&nbsp;", " ").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
  return html.replace("&#39;", "'").replace("&amp;", "&").trimmed();
}

QString withoutEdgeSpaces(const QString& text) {
  // The category takes in the no-break and the ideographic space. A tab is a control character and
  // has to be named; line breaks belong to neither and stay.
  const auto isSpace = [](QChar c) { return c == '\t' || c.category() == QChar::Separator_Space; };
  QStringView rest = text;
  while (!rest.isEmpty() && isSpace(rest.front())) rest = rest.sliced(1);
  while (!rest.isEmpty() && isSpace(rest.back())) rest.chop(1);
  return rest.toString();
}

}  // namespace fenwa::desktop::Format
