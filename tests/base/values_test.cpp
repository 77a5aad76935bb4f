#include <array>

#include <gmock/gmock.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/ip.h"
#include "base/saturate.h"
#include "base/text.h"
#include "base/url.h"
#include "support/expect.h"

namespace fenwa {
namespace {

TEST(Text, UnderstandsUtf8) {
  EXPECT_EQ(Trim("\u3000\t香 港\u00A0\r\n"), "香 港");
  EXPECT_EQ(Trim(" \xA0"), "\xA0");
  EXPECT_EQ(FirstRunes("🇭🇰香港", 3), "🇭🇰香");
  // An overlong form, a surrogate and a cut-off character.
  EXPECT_EQ(ValidUtf8("\xC0\xAF|\xED\xA0\x80|🙂\xF0\x9F"), "��|���|🙂��");
}

TEST(Encoding, Base64TakesWhatPanelsSend) {
  EXPECT_EQ(Base64Encode("\xFB\xFF"), "+/8=");
  for (const auto* text : {"+/8=", "-_8", "+/\r\n8=\n"}) EXPECT_EQ(Base64Decode(text), "\xFB\xFF") << text;
  for (const auto* text : {"A", "a=b=", "<html>", "a: b"}) EXPECT_FALSE(Base64Decode(text)) << text;
}

TEST(Saturate, StopsAtTheLimits) {
  EXPECT_EQ(SaturatingAdd(kInt64Min, -1), kInt64Min);
  EXPECT_EQ(SaturatingSub(0, kInt64Min), kInt64Max);
  EXPECT_EQ(SaturatingMul(kInt64Max, -2), kInt64Min);
  EXPECT_EQ(SaturatingRound(0x1p63), kInt64Max);
  EXPECT_EQ(SaturatingRound(-2.5), -3);
  EXPECT_EQ(SaturatingRound(std::nan("")), 0);
}

TEST(IP, PrefixesMatchWithinTheirFamily) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"198.18.0.9/15", "198.19.255.255", true},
      {"198.18.0.0/15", "198.20.0.0", false},
      {"10.0.0.0/8", "::ffff:10.1.2.3", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"::/0", "1.2.3.4", false},
      {"2001:db8::/33", "2001:db8:8000::", false},
  };
  for (const auto& [prefix, address, inside] : cases) {
    EXPECT_EQ(IPPrefix::Parse(prefix)->Contains(*IP::Parse(address)), inside) << prefix << " " << address;
  }
  for (const auto* text : {"1.2.3.4", "1.2.3.4/33", "1.2.3/8", "::/-1"})
    EXPECT_FALSE(IPPrefix::Parse(text)) << text;
}

TEST(HostPort, TellsAPortFromTheEndOfAnAddress) {
  EXPECT_EQ(HostPort::Parse("::1", 53)->String(), "[::1]:53");
  EXPECT_EQ(HostPort::Parse("[::1]:853", 53), (HostPort{"::1", 853}));
  for (const auto* text : {"a", "a:65536", ":80", "::1"}) EXPECT_FALSE(HostPort::Parse(text)) << text;
}

TEST(Url, FindsTheRealHost) {
  const auto url = Url::Parse("HTTPS://good.test:1@Evil.Test:8443/a b?k=%E4%B8%AD+x&e#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->Origin() + url->Target(), "https://evil.test:8443/a%20b?k=%E4%B8%AD+x&e");
  EXPECT_EQ(QueryValue(url->Query, "k"), "中 x");
  EXPECT_EQ(QueryEscape("a b&中"), "a+b%26%E4%B8%AD");
  EXPECT_EQ(HostOf("http://[::1]:80"), "::1");
  for (const auto* text : {"a.test/x", "http://", "http://a:99999", "http://a%2Fb", "http://a\r\nb"}) {
    EXPECT_FALSE(Url::Parse(text)) << text;
  }
}

}  // namespace
}  // namespace fenwa
