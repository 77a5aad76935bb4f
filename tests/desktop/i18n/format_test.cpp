#include "desktop/i18n/format.h"

#include <gtest/gtest.h>

#include "desktop/i18n/l.h"
#include "support/desktop/events.h"

namespace fenwa::desktop {
namespace {

using Cases = std::vector<std::pair<QString, QString>>;

void expectAll(const Cases& cases) {
  for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, expected);
}

TEST(Format, Amounts) {
  expectAll({{Format::price(1234), "¥12.34"},
             {Format::price(1200), "¥12"},
             {Format::price(5), "¥0.05"},
             {Format::price(-150), "¥-1.50"},
             {Format::money(1200), "¥12.00"},
             {Format::trimmed(0.125, 2), "0.12"},
             {Format::trimmed(10, 1), "10"},
             {Format::trimmed(100, 0), "100"}});
}

TEST(Format, ReadsOnlyPlainAmountsWithinTheLimit) {
  const std::pair<const char*, qint64> accepted[] = {
      {"12", 1200}, {"\u3000¥12.5\t", 1250}, {"￥0.01", 1}, {"0.29", 29}, {"0001000000", 100'000'000}};
  for (const auto& [typed, cents] : accepted) EXPECT_EQ(Format::parseCents(typed), cents) << typed;
  for (const char* typed : {"", "¥", "0", "0.00", "1000000.01", "12.345", "-5", "1,000", ".5", "5.", "1 2",
                            "12\n", "99999999999999999999"}) {
    EXPECT_EQ(Format::parseCents(typed), std::nullopt) << typed;
  }
}

TEST(Format, SizesAndRates) {
  expectAll({{Format::bytes(1023), "1023 B"},
             {Format::bytes(-5), "-5 B"},
             {Format::bytes(1536), "1.5 KB"},
             {Format::bytes(1'048'575), "1024 KB"},
             {Format::bytes(1LL << 60), "1048576 TB"},
             {Format::gb((100LL << 30) - 1), "100.0"},
             {Format::gb(100LL << 30), "100"},
             {Format::rate(1'048'575).text(), "1024 KB/s"},
             {Format::rate(1'048'576).text(), "1.0 MB/s"}});
}

TEST(Format, Times) {
  const QDateTime now(QDate(2027, 1, 1), QTime(0, 5));
  const qint64 seconds = now.toSecsSinceEpoch();
  const auto since = [&](qint64 elapsed) { return Format::duration((seconds - elapsed) * 1000, now); };
  expectAll({{Format::shortTime(seconds, now), "01/01 00:05"},
             {Format::shortTime(seconds - 600, now), "2026/12/31"},
             {Format::shortTime(0, now), ""},
             {Format::dateTime(seconds), "2027/01/01 00:05"},
             {Format::time(seconds * 1000 + 1999), "00:05:01"},
             {since(3599), "59:59"},
             {since(90'061), "25:01:01"},
             {since(-5), "00:00"},
             {Format::duration(0, now), ""}});
}

TEST(Format, Names) {
  L::apply("zh");
  expectAll({{Format::displayName("🇭🇰 香港 ✈\uFE0F 01\n"), "香港 ✈ 01\n"},
             {Format::region("hk"), "香港"},
             {Format::region("ZZ"), ""},
             {Format::proto("socks"), "SOCKS5"},
             {Format::proto("other"), "other"},
             {Format::plainName(" <b>Pro</b><BR />Plus &amp;lt; more"), "Pro\nPlus &lt; more"}});
}

}  // namespace
}  // namespace fenwa::desktop
