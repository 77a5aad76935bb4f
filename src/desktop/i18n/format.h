#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

// Numbers, times and names as the interface shows them. Money is in cents, times are Unix seconds unless
// named otherwise and are shown in the local time zone.
namespace fenwa::desktop::Format {

// Rounds as printf's "%.2f" does, which QString::number does not.
QString fixed(double value, int digits);
// As fixed(), without trailing zeros: "0.6", "2".
QString trimmed(double value, int digits);

// "¥12.00".
QString money(qint64 cents);
// "¥12" for a whole amount, else "¥12.34".
QString price(qint64 cents);
// An amount typed by the user, from ¥0.01 to ¥1,000,000.00.
std::optional<qint64> parseCents(const QString& typed);

// "0 B", "1.5 KB", "10 GB".
QString bytes(qint64 count);
// Gigabytes without the unit: "12.5", and whole numbers from 100 on.
QString gb(qint64 count);

struct Rate {
  QString number;
  QString unit;

  QString text() const { return number + ' ' + unit; }
};
Rate rate(double bytesPerSecond);

// "2026/12/31".
QString date(qint64 seconds);
// "2026/12/31 23:59".
QString dateTime(qint64 seconds);
// "12/31 23:59" within the current year, else the date; empty for an unset time.
QString shortTime(qint64 seconds, const QDateTime& now = QDateTime::currentDateTime());
// "23:59:59".
QString time(qint64 millis);
// The time since then, "01:05" or "25:01:01"; empty for an unset time.
QString duration(qint64 sinceMillis, const QDateTime& now = QDateTime::currentDateTime());

// A node's name without flag emoji.
QString displayName(const QString& tag);
// The translated name of a region; empty for an unknown code.
QString region(const QString& code);
// "vmess" as "VMess"; an unknown type as it came.
QString proto(const QString& type);
// A plan's name without the markup that panels allow in it.
QString plainName(QString html);

// Without spaces and tabs at the ends. Line breaks stay, unlike with QString::trimmed.
QString withoutEdgeSpaces(const QString& text);

}  // namespace fenwa::desktop::Format
