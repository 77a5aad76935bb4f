// What a node answers. The first byte picks the protocol, and the second TCP (even) or UDP (odd).

#define OPENSSL_SUPPRESS_DEPRECATED

#include <cstring>

#include <openssl/rand.h>

#include "base/defer.h"
#include "fuzz/support/scripted_proxy.h"
#include "fuzz/support/target.h"
#include "proxy/outbound/shadowsocks.h"

namespace fenwa::fuzz {
namespace {

using namespace proxy;

const Address kSite = {.Name = "site.example", .Port = 443};

// Makes the client's keys the same each time, so that a seed can hold an answer that authenticates.
const RAND_METHOD kNoRandomness = {.bytes = [](unsigned char* bytes, int size) {
  std::memset(bytes, '*', size);
  return 1;
}};

OutboundOptions node(std::string tag, std::string type, std::string method = {}, std::string transport = {}) {
  return {.Type = type,
          .Tag = tag,
          .Server = "node.example",
          .ServerPort = 443,
          .Username = "user",
          .Password = "password",
          .Method = method,
          .Uuid = std::string(32, '1'),
          .Transport = {.Type = transport}};
}

const std::vector<OutboundOptions> kNodes = {
    node("0", "socks"),         node("1", "http"),         node("2", "shadowsocks", "aes-128-gcm"),
    node("3", "trojan"),        node("4", "vless"),        node("5", "vless", "", "ws"),
    node("6", "vmess", "none"), node("7", "vmess", "auto")};

// All that arrives until the server has finished.
Task<Result<std::string>> readStream(Outbound& outbound) {
  const auto stream = co_await outbound.Dial(kSite);
  if (!stream) co_return Fail(stream.error());
  (void)co_await (*stream)->Write("request");
  for (std::string payload;;) {
    const auto piece = co_await (*stream)->Read();
    if (!piece) co_return Fail(piece.error());
    if (piece->Empty()) co_return payload;
    payload += piece->View();
  }
}

Task<Result<std::string>> readPackets(Outbound& outbound) {
  const auto packets = co_await outbound.DialPackets(kSite);
  if (!packets) co_return Fail(packets.error());
  (void)co_await (*packets)->Send("request");
  for (std::string datagrams;;) {
    const auto datagram = co_await (*packets)->Receive();
    if (!datagram) co_return datagrams;
    datagrams += std::string(datagram->View()) + '|';
  }
}

// As it is, and as a server that knows the password would send it.
void openDatagram(std::string_view bytes) {
  static const auto key = *ShadowsocksKey::From("aes-128-gcm", "password");
  key.OpenDatagram(bytes);
  const std::string salt(key.SaltSize(), 's');
  Buffer sealed(salt);
  key.Session(salt).Seal({}, bytes, sealed);
  if (const auto payload = key.OpenDatagram(sealed.View())) {
    Check(bytes.ends_with(payload->View()), "a datagram ends with its payload");
  }
}

void run(std::string_view input) {
  if (input.size() < 2) return;
  RAND_set_rand_method(&kNoRandomness);
  const Defer restore([] { RAND_set_rand_method(nullptr); });
  static ScriptedProxy proxy(kNodes);

  const OutboundOptions& picked = kNodes[static_cast<uint8_t>(input[0]) % kNodes.size()];
  const bool udp = input[1] % 2 != 0;
  const std::string_view answer = input.substr(2);
  if (udp && picked.Type == "shadowsocks") return openDatagram(answer);
  const auto read = [&](size_t piece) {
    return proxy
        .Run<std::string>({answer, piece},
                          [&](Runtime& runtime) {
                            return (udp ? readPackets : readStream)(*runtime.FindOutbound(picked.Tag));
                          })
        .value_or("failed");
  };
  Check(read(SIZE_MAX) == read(1 + answer.size() % 7), "an answer means the same however it is cut");
}

const bool kRegistered = Register("node_answer", run);

}  // namespace
}  // namespace fenwa::fuzz
