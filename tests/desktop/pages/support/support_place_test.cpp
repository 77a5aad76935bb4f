/*
 * Covers how the app knows its support place and which certificates it accepts for it. The cache
 * tests save a place sealed for one tenant, damage the stored bytes and read them back, and also
 * open what the packing script writes. The trust tests build a tiny certificate by hand, because
 * the parser must find the public key in it and refuse anything malformed. The pin compared in the
 * last test is the hash of that key.
 */
#include "desktop/pages/support/support_place.h"

#include <QCryptographicHash>

#include "base/file.h"
#include "desktop/pages/support/certificate_key.h"
#include "desktop/pages/support/support_trust.h"
#include "support/child_process.h"
#include "support/desktop/model_fixture.h"
#include "support/expect.h"

namespace fenwa::desktop {
namespace {

using namespace std::string_literals;

class SupportCacheTest : public testing::ModelTest {
 protected:
  void save(const SupportPlace& place) { SupportCache::save(place, "a", model.settings()); }
  auto load(const QString& tenant = "a") { return SupportCache::load(tenant, model.settings()); }
  QByteArray box() { return model.settings().get(setting::kSupportCache); }

  // Runs the real script on a temporary folder, so the script and the reader cannot drift apart in
  // format unnoticed. The tenant id in the file is the one that packaged() must be given.
  QByteArray pack(const std::vector<std::string>& arguments) {
    folder.Write("tenant.windows.json", R"({"tenant_id": "a"})");
    std::vector<std::string> command{testing::SourceDir() / "scripts/pack-support", folder.Path()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    testing::RunToEnd(command);
    return QByteArray::fromStdString(testing::Must(ReadFile(folder / "support.bin")));
  }
};

TEST_F(SupportCacheTest, SealsThePlaceForOneTenantAndWritesOnlyChanges) {
  SupportPlace place{.url = "https://chat.test/", .hosts = {"a.test", "b.test"}};
  save(place);
  const QByteArray first = box();
  EXPECT_FALSE(first.contains("chat.test"));
  EXPECT_EQ(load(), place);
  EXPECT_FALSE(load("b"));
  save(place);
  // Saving an unchanged place leaves the stored bytes alone. A new sealing would show, since its
  // beginning differs even for similar content.
  EXPECT_EQ(box(), first);

  // The order of the hosts is part of the place, so swapping them counts as a change and is sealed
  // anew.
  place.hosts.swapItemsAt(0, 1);
  save(place);
  EXPECT_EQ(load(), place);
  EXPECT_NE(box().first(12), first.first(12));

  // One box is cut to 27 bytes, the other has the bits of its last byte inverted. Both must read
  // as nothing instead of as a partial place.
  for (const QByteArray& damaged : {first.first(27), first.chopped(1) + char(~first.back())}) {
    model.settings().set(setting::kSupportCache, damaged);
    EXPECT_FALSE(load());
    // Even when the place has not changed since it was sealed.
    save(place);
    EXPECT_EQ(load(), place);
    model.settings().set(setting::kSupportCache, damaged);
  }
  save({.url = "HTTPS://chat.test/"});
  EXPECT_FALSE(load());
  // An empty place removes the entry instead of storing an empty box.
  save({});
  EXPECT_FALSE(defaults.contains("support_cache"));
}

TEST_F(SupportCacheTest, ReadsWhatThePackingScriptWrites) {
  constexpr char kWidget[] = "https://A.test/widget?website_token=t";
  // The mail address is passed over and the first web address becomes both url and key, with its
  // spelling kept. The hosts are in lower case and listed once, so A.test and a.test give one
  // entry.
  const QByteArray data =
      pack({"mailto:a@a.test", kWidget, "http://b.test/", "https://a.test/", "--pin", "p"});
  EXPECT_EQ(SupportCache::packaged("a", data), (SupportPlace{kWidget, kWidget, {"a.test", "b.test"}, {"p"}}));
  EXPECT_FALSE(SupportCache::packaged("b", data));

  // The first web address is plain http here, so there is no certificate to check, and hosts and
  // pins are left out even though a pin was given.
  EXPECT_EQ(SupportCache::packaged("a", pack({"http://b.test/", kWidget, "--pin", "p"})),
            (SupportPlace{"http://b.test/", "http://b.test/"}));
  EXPECT_FALSE(SupportCache::packaged("a", pack({"mailto:a@a.test"})));
  EXPECT_FALSE(SupportCache::packaged("a", {}));
}

// Writes a DER sequence: tag 30, then 81 to say that one length byte follows. That byte limits the
// content to 255 bytes.
std::string sequence(const std::string& content) { return "\x30\x81"s + char(content.size()) + content; }

// The optional version field of an X.509 certificate, with the value 2 for version 3. The parser
// must cope with its absence too.
const std::string kVersion = "\xA0\x03\x02\x01\x02";
// What stands before the key, in the standard's order: serial number, algorithm, issuer, validity
// and subject. The parser has to step over all five.
const std::string kFields =
    "\x02\x01\x07" + sequence("algorithm") + sequence("issuer") + sequence("") + sequence("me");
const std::string kKey = sequence("the key");
const std::string kCertificate = sequence(sequence(kVersion + kFields + kKey + "more") + "signature");

TEST(SupportTrustTest, FindsTheKeyOnlyInAWellFormedCertificate) {
  EXPECT_EQ(subjectPublicKeyInfo(kCertificate), kKey);
  EXPECT_EQ(subjectPublicKeyInfo(sequence(sequence(kFields + kKey))), kKey);

  // Tries each shorter prefix, from empty to one byte missing. The outer length no longer fits in
  // any of them.
  for (size_t length = 0; length < kCertificate.size(); ++length) {
    EXPECT_FALSE(subjectPublicKeyInfo(kCertificate.substr(0, length))) << length;
  }
  // The key is 10 bytes long, but just 5 lie within the inner sequence and the rest follow after
  // it. All bytes are there, so this fails just if the parser respects the inner end.
  EXPECT_FALSE(subjectPublicKeyInfo(sequence(sequence(kFields + kKey.substr(0, 5)) + kKey.substr(5))));
  // In turn: an indefinite length, a length of five bytes, one so large that adding it to an
  // offset could overflow, one cut short, and a set instead of a sequence. The s suffix keeps the
  // zero bytes.
  for (const std::string& key :
       {"\x30\x80key"s, "\x30\x85\0\0\0\0\1k"s, "\x30\x84\xFF\xFF\xFF\xFFk"s, "\x30\x82\0"s, "\x31\x01k"s}) {
    EXPECT_FALSE(subjectPublicKeyInfo(sequence(sequence(kFields + key)))) << ::testing::PrintToString(key);
  }
}

TEST(SupportTrustTest, NeedsBothTheHostAndTheExactPin) {
  const QByteArray leaf = QByteArray::fromStdString(kCertificate);
  // The hash covers the key and not the whole certificate, so a renewed certificate with the same
  // key still fits the pin.
  const QString pin =
      QCryptographicHash::hash(QByteArray::fromStdString(kKey), QCryptographicHash::Sha256).toBase64();
  const QStringList hosts{"Chat.test", "2001:db8::a"};
  // Hosts are compared without regard to case, and an IPv6 address with or without brackets. A
  // subdomain is not covered by its parent. Pins are Base64, where case carries meaning, so they
  // must match exactly. Without pins or without a certificate nothing is allowed.
  EXPECT_TRUE(SupportTrust::allows("chat.TEST", leaf, {.hosts = hosts, .pins = {"other", pin}}));
  EXPECT_TRUE(SupportTrust::allows("[2001:DB8::A]", leaf, {.hosts = hosts, .pins = {pin}}));
  EXPECT_FALSE(SupportTrust::allows("a.chat.test", leaf, {.hosts = hosts, .pins = {pin}}));
  EXPECT_FALSE(SupportTrust::allows("chat.test", leaf, {.hosts = hosts, .pins = {pin.toUpper()}}));
  EXPECT_FALSE(SupportTrust::allows("chat.test", leaf, {.hosts = hosts}));
  EXPECT_FALSE(SupportTrust::allows("chat.test", {}, {.hosts = hosts, .pins = {pin}}));
}

}  // namespace
}  // namespace fenwa::desktop
