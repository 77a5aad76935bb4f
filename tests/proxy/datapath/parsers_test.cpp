#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "proxy/async/event.h"
#include "proxy/async/loop.h"
#include "proxy/async/race.h"
#include "proxy/bytes/cipher.h"
#include "proxy/bytes/wire.h"
#include "proxy/outbound/shadowsocks.h"
#include "proxy/outbound/trojan.h"
#include "proxy/outbound/vless.h"
#include "proxy/outbound/vmess.h"
#include "proxy/transport/codec.h"
#include "proxy/transport/http_message.h"
#include "proxy/transport/pipe.h"
#include "proxy/transport/websocket.h"
#include "support/expect.h"

namespace fenwa::proxy {
namespace {

using namespace std::string_literals;
using fenwa::testing::ErrorOf;
using fenwa::testing::Must;

const Address kSite = {.Name = "site.example", .Port = 443};
const std::string kId(16, 'u');

// The payload of `wire` when it arrives a byte at a time, or the error.
std::string decoded(Codec& codec, std::string_view wire) {
  std::string pending;
  Buffer payload;
  for (const char byte : wire) {
    pending += byte;
    while (!pending.empty() && !codec.Ended()) {
      const auto used = codec.Decode(pending, payload);
      if (!used) return used.error().Message;
      if (*used == 0) break;
      pending.erase(0, *used);
    }
  }
  return std::string(payload.View());
}

TEST(Cipher, DerivesTheKeysOfRfc5869) {
  const struct {
    std::string_view key, salt, info, derived;
  } cases[] = {
      {"0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9",
       "085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896"},
      {"0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c", "", "",
       "2c91117204d745f3500d636a62f64f0ab3bae548aa53d423b0d1f27ebba6f5e5673a081d70cce7acfc48"},
  };
  for (const auto& [key, salt, info, derived] : cases) {
    const std::string bytes =
        HkdfSha1(*HexDecode(key), *HexDecode(salt), *HexDecode(info), derived.size() / 2);
    EXPECT_EQ(HexEncode(bytes), derived);
  }
  // A salt longer than a block of the digest is hashed first.
  const std::string longSalt(100, 's');
  EXPECT_EQ(HkdfSha1("key", longSalt, "", 20), HkdfSha1("key", Digest(Hash::Sha1, longSalt), "", 20));
}

TEST(Codecs, DecodeFramesHoweverTheyAreCutAndRefuseForgedOnes) {
  const std::string large(300, 'L');
  const auto trojan = [] { return NewTrojanCodec("password", Network::Udp, kSite); };
  const auto vless = [] { return NewVlessCodec(kId, Network::Udp, kSite); };
  const auto vmess = [] { return NewVmessCodec(kId, vmess::Security::Aes128Gcm, Network::Tcp, kSite); };
  const std::tuple<CodecPtr (*)(), std::string, std::string> cases[] = {
      {NewWebSocketCodec, "\x02\2ab\x8a\1p\x80\1c"s, "abc"},  // Fragments around a pong.
      {NewWebSocketCodec, "\x82\x7e\x01\x2c"s.append(large) + "\x82\x7f\0\0\0\0\0\0\0\1z"s, large + "z"},
      {NewWebSocketCodec, "\x82\x7f\x7f\xff\xff\xff\xff\xff\xff\xffhuge"s, "huge"},
      {NewWebSocketCodec, "\x82\1a\x88\2\3\xe8\x82\1b"s, "a"},  // Nothing counts after Close.
      {NewWebSocketCodec, "\x82\x81maskx"s, "forged frame"},
      {NewWebSocketCodec, "\xc2\1x"s, "forged frame"},
      {NewWebSocketCodec, "\x83\1x"s, "forged frame"},
      {NewWebSocketCodec, "\x89\x7e\1\0"s, "forged frame"},
      {trojan, "\1\x7f\0\0\1\0\x35\0\2\r\nab\3\1h\0\x35\0\1\r\nc"s, "abc"},
      {trojan, "\1\x7f\0\0\1\0\x35\0\2??ab"s, "forged frame"},
      {trojan, "HTTP/1.1 400"s, "forged frame"},
      {vless, "\0\2++\0\2ab\0\1c"s, "abc"},
      {vless, "HTTP/1.1 400"s, "forged frame"},
      {vmess, crypto::RandomBytes(100), "forged frame"},
  };
  for (const auto& [make, wire, payload] : cases) {
    EXPECT_EQ(decoded(*make(), wire), payload) << ::testing::PrintToString(wire);
  }
}

TEST(Codecs, AWebSocketPingIsAnsweredWithItsOwnPayload) {
  const CodecPtr codec = NewWebSocketCodec();
  decoded(*codec, "\x89\1p");
  ASSERT_TRUE(codec->OwesAnswer());
  Buffer wire;
  codec->Encode({}, wire);
  ASSERT_EQ(wire.Size(), 7u);
  EXPECT_EQ(wire.View().substr(0, 2), "\x8a\x81");
  EXPECT_EQ(wire.View()[6] ^ wire.View()[2], 'p');
  EXPECT_FALSE(codec->OwesAnswer());
}

TEST(Codecs, ShadowsocksNoticesAChangeToAnyByte) {
  // Both directions have one form, so another connection's request serves as a response.
  const auto key = *ShadowsocksKey::From("chacha20-ietf-poly1305", "password");
  Buffer stream;
  NewShadowsocksCodec(key, kSite)->Encode("payload", stream);
  const Buffer datagram = key.SealDatagram(kSite, "payload");
  ASSERT_TRUE(decoded(*NewShadowsocksCodec(key, kSite), stream.View()).ends_with("payload"));
  ASSERT_EQ(key.OpenDatagram(datagram.View()).value().View(), "payload");

  const auto changed = [](const Buffer& bytes, size_t at) {
    std::string copy(bytes.View());
    copy[at] ^= 1;
    return copy;
  };
  for (size_t at = 0; at < stream.Size(); ++at) {
    EXPECT_EQ(decoded(*NewShadowsocksCodec(key, kSite), changed(stream, at)), "forged frame") << at;
  }
  for (size_t at = 0; at < datagram.Size(); ++at) {
    EXPECT_FALSE(key.OpenDatagram(changed(datagram, at))) << at;
    EXPECT_FALSE(key.OpenDatagram(datagram.View().substr(0, at))) << at;
  }
}

// What each read of a coded stream gives, payload or failure, when the server's bytes come in these pieces.
std::vector<std::string> reads(CodecPtr codec, const std::vector<std::string>& pieces) {
  const auto loop = Must(Loop::Start());
  using Reads = std::vector<std::string>;
  return Must(loop->Await<Reads>(Context().WithTimeout(10s), [&]() -> Task<Result<Reads>> {
    auto [server, client] = NewPipe();
    const StreamPtr coded = NewCodedStream(std::move(client), std::move(codec));
    const auto serve = [&]() -> Task<Result<Reads>> {
      for (const std::string& piece : pieces) (void)co_await server->Write(piece);
      (void)co_await server->CloseWrite();
      Event never;
      co_await never.Wait();
      co_return Reads();
    };
    const auto read = [&]() -> Task<Result<Reads>> {
      Reads all;
      for (;;) {
        const auto bytes = co_await coded->Read();
        all.push_back(bytes ? std::string(bytes->View()) : bytes.error().Message);
        if (!bytes || bytes->Empty()) co_return all;
      }
    };
    co_return co_await Race(serve(), read());
  }));
}

// A read may hold several chunks and a part of the next, cut anywhere: in the length, after it, in the
// payload.
TEST(Codecs, ShadowsocksOpensEveryChunkOfAReadAndKeepsThePartForTheNext) {
  const auto key = *ShadowsocksKey::From("chacha20-ietf-poly1305", "password");
  const std::string payload = crypto::RandomBytes(3 * 0x3fff + 100);
  Buffer encoded;
  NewShadowsocksCodec(key, kSite)->Encode(payload, encoded);
  const std::string wire(encoded.View());
  const std::string request = SocksAddress(kSite);
  const std::string expected = request + payload;
  const size_t salt = key.SaltSize();
  const size_t sealedLength = 2 + Aead::kTagSize;
  const size_t chunk = sealedLength + 0x3fff + Aead::kTagSize;  // A whole one.
  const size_t second = salt + chunk;
  for (const size_t cut : {size_t{5}, salt, salt + 7, salt + sealedLength, salt + 100, second,
                           second + sealedLength, second + 30, wire.size() - 1}) {
    std::string all;
    for (const std::string& read :
         reads(NewShadowsocksCodec(key, kSite), {wire.substr(0, cut), wire.substr(cut)}))
      all += read;
    EXPECT_TRUE(all == expected) << cut;
  }
  // Three chunks and a part in one read: one payload, and what the part completes in the next.
  const size_t part = second + 2 * chunk + sealedLength + 7;
  EXPECT_EQ(reads(NewShadowsocksCodec(key, kSite), {wire.substr(0, part), wire.substr(part)}),
            (std::vector<std::string>{expected.substr(0, 3 * 0x3fff), expected.substr(3 * 0x3fff), ""}));

  // A chunk that does not authenticate, in the middle of a read: those before it come, then its failure,
  // and nothing of it or after it.
  for (const size_t at : {second + 3, second + sealedLength + 5, second + chunk - 1}) {
    std::string forged = wire;
    forged[at] ^= 1;
    EXPECT_EQ(reads(NewShadowsocksCodec(key, kSite), {forged}),
              (std::vector<std::string>{expected.substr(0, 0x3fff), "forged frame"}))
        << at;
  }
}

// What applications send is taken (underscores, a final dot, IDNs in Unicode, addresses in brackets); what
// could mislead a reader of the connection list or the log is not a host at all.
TEST(Address, IsADomainNameOrAnAddressAndNothingElse) {
  const std::string label63(63, 'a');
  const std::string name253 = label63 + '.' + label63 + '.' + label63 + '.' + std::string(61, 'b');
  const std::pair<std::string, std::string> taken[] = {
      {"Example.COM", "Example.COM"},
      {"example.com.", "example.com."},
      {"_dmarc.example.com", "_dmarc.example.com"},
      {"edge_7-cache.cdn.example", "edge_7-cache.cdn.example"},
      {"ends-.example", "ends-.example"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"B\xC3\x9C"
       "CHER.Example.",
       "xn--bcher-kva.example."},
      {"\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "xn--r8jz45g.xn--zckzah"},
      {"localhost", "localhost"},
      {"2130706433", "2130706433"},
      {label63 + ".example", label63 + ".example"},
      {name253, name253},
      {name253 + '.', name253 + '.'},
      {"192.0.2.1", "192.0.2.1"},
      {"[2001:db8::1]", "2001:db8::1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
  };
  for (const auto& [host, answer] : taken) {
    const auto address = Address::From(host, 443);
    EXPECT_EQ(address ? address->Host() : "none", answer) << host;
  }
  for (const std::string& host : {""s,
                                  "."s,
                                  "a..b"s,
                                  ".example"s,
                                  label63 + "a.example",
                                  name253 + "b",
                                  "exa mple.com"s,
                                  "a\tb"s,
                                  "a\r\nb"s,
                                  "a\0b"s,
                                  "a/b"s,
                                  "user@example.com"s,
                                  "a:b"s,
                                  "*.example"s,
                                  "[example.com]"s,
                                  "example\xE2\x80\xAEmoc.test"s,  // A right-to-left override.
                                  "example\xE2\x81\xA6x.test"s,    // A left-to-right isolate.
                                  "a\xE2\x80\xA8"
                                  "b.test"s,  // Line and paragraph separators.
                                  "a\xE2\x80\xA9"
                                  "b.test"s,
                                  "a\xC2\x85"
                                  "b.test"s,
                                  "a\xC2\x9B"
                                  "b.test"s,                   // C1 controls.
                                  "pay\xE2\x80\x8Bpal.test"s,  // Zero-width space, joiner and no-break space.
                                  "pay\xE2\x80\x8Dpal.test"s,
                                  "pay\xEF\xBB\xBFpal.test"s,
                                  "a\xC2\xA0"
                                  "b.test"s,
                                  "a\xC2\xAD"
                                  "b.test"s,  // A no-break space and a soft hyphen.
                                  "a\xC0\xAE"
                                  "b.test"s,
                                  "a\xED\xA0\x80"
                                  "b.test"s,
                                  "a\xFF.test"s,  // Not UTF-8.
                                  "b\xC3\xBC"
                                  "cher..example"s}) {
    EXPECT_EQ(Address::From(host, 443), std::nullopt) << host;
  }
}

TEST(HttpMessage, RefusesWhatTwoReadersCouldReadDifferently) {
  for (const std::string fields :
       {"Content-Length: 1\r\nContent-Length: 2", "Content-Length: +1", "Content-Length: 1, 1",
        "Content-Length : 1", "Content-Length: 99999999999999999999",
        "Transfer-Encoding: chunked\r\nContent-Length: 0", "Transfer-Encoding: gzip", "A: b\r\n folded",
        "A: b\nContent-Length: 1"}) {
    const auto head = ParseRequest("POST / HTTP/1.1\r\n" + fields + "\r\n\r\n");
    EXPECT_FALSE(head && HttpBody::OfRequest(*head)) << fields;
  }
  const HttpHead chunked = Must(ParseRequest("POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n"));
  for (const std::string& body : {"x\r\n"s, "-1\r\n"s, "1\r\nab\r\n"s, "1;a\nb\r\n"s,
                                  "11111111111111111\r\n"s, std::string(9000, '0')}) {
    EXPECT_EQ(ErrorOf(Must(HttpBody::OfRequest(chunked)).Scan(body)), "malformed chunk") << body;
  }
}

TEST(HttpMessage, FindsTheEndOfAChunkedBodyWhereverItIsCut) {
  const HttpHead head = Must(ParseResponse("HTTP/1.1 200\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string body = "2;x\r\nab\r\nA\r\n0123456789\r\n0\r\nT: v\r\n\r\n";
  const std::string bytes = body + "next message";
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    HttpBody scanner = Must(HttpBody::OfResponse(head, "GET"));
    std::string content;
    size_t used = Must(scanner.Scan(bytes.substr(0, cut), &content));
    used += Must(scanner.Scan(bytes.substr(used), &content));
    EXPECT_TRUE(scanner.Done() && used == body.size() && content == "ab0123456789") << cut;
  }
}

}  // namespace
}  // namespace fenwa::proxy
