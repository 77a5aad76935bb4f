/*
 * Opens a WebSocket as a client over an existing stream and carries plain bytes in its frames. The
 * HTTP upgrade runs first, and only when its answer has been checked is the same stream wrapped
 * with the codec. The codec masks what goes out and strips the heads from what comes in, passing
 * on no message boundaries. A ping found while decoding is kept until the next encode answers it,
 * so the two directions share that state.
 */
#include "proxy/transport/websocket.h"

#include <array>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/text.h"
#include "proxy/bytes/cipher.h"
#include "proxy/bytes/wire.h"
#include "proxy/failures.h"
#include "proxy/transport/http_message.h"

namespace fenwa::proxy {
namespace {

constexpr std::string_view kAcceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };
constexpr uint8_t kFinal = 0x80;
constexpr uint8_t kMasked = 0x80;
constexpr size_t kMaxShortLength = 125;
constexpr uint8_t kLength16 = 126;
constexpr uint8_t kLength64 = 127;

// Takes eight bytes at a time with the key laid down twice. Eight is a multiple of the key's four,
// so the tail stays in step: of 11 bytes, one word covers 0 to 7 and byte 8 meets key[0] again.
// The copies through memcpy allow any alignment. `out` needs room for the whole payload.
void mask(std::string_view payload, std::string_view key, char* out) {
  std::array<char, sizeof(uint64_t)> twice;
  key.copy(twice.data(), 4);
  key.copy(twice.data() + 4, 4);
  const auto wide = std::bit_cast<uint64_t>(twice);
  size_t i = 0;
  for (uint64_t word; i + sizeof word <= payload.size(); i += sizeof word) {
    std::memcpy(&word, payload.data() + i, sizeof word);
    word ^= wide;
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < payload.size(); ++i) out[i] = static_cast<char>(payload[i] ^ key[i % 4]);
}

void appendFrame(Opcode opcode, std::string_view payload, Buffer& wire) {
  const size_t size = payload.size();
  std::string head = Number(kFinal | opcode, 1);
  // The shortest form that fits: 125 stands in the length byte itself, 126 to 65535 take two more
  // bytes, and larger sizes take eight.
  if (size <= kMaxShortLength) {
    head += Number(kMasked | size, 1);
  } else if (size <= UINT16_MAX) {
    head += Number(kMasked | kLength16, 1) + Number(size, 2);
  } else {
    head += Number(kMasked | kLength64, 1) + Number(size, 8);
  }
  const std::string key = crypto::RandomBytes(4);
  wire.Append(head + key);
  mask(payload, key, wire.Extend(size));
}

class WebSocketCodec final : public Codec {
 public:
  void Encode(std::string_view payload, Buffer& wire) override {
    // The exchange clears the ping, so it is answered once. An empty payload writes the owed pong
    // alone, or nothing.
    if (ping_) appendFrame(Pong, *std::exchange(ping_, std::nullopt), wire);
    if (!payload.empty()) appendFrame(Binary, payload, wire);
  }

  // A Close frame would make the server drop the rest of its answer.
  bool EncodeEnd(Buffer&) override { return false; }

  // Data is passed on as it arrives, so the length that a frame claims costs no memory.
  Result<size_t> Decode(std::string_view wire, Buffer& payload) override {
    // A call consumes either a head or data, not both, and answers how many bytes it took.
    if (left_ == 0) return decodeHead(wire);
    const std::string_view data = wire.substr(0, left_);
    payload.Append(data);
    left_ -= data.size();
    return data.size();
  }

  bool Ended() const override { return ended_; }
  bool MidFrame() const override { return left_ > 0; }
  bool OwesAnswer() const override { return ping_.has_value(); }

 private:
  // Answers 0 and changes nothing while the head is incomplete.
  Result<size_t> decodeHead(std::string_view wire) {
    if (wire.size() < 2) return 0;
    const uint8_t opcode = ByteAt(wire, 0) & ~kFinal;  // With the reserved bits, which must be clear.
    const uint8_t length = ByteAt(wire, 1);            // With the mask bit, which a server must not set.
    // The final bit is ignored, since fragments simply join into the byte stream. A reserved bit
    // fails both range checks: 0xC2 leaves 0x42, above Pong. So does a mask bit, as 0x85 is 133.
    if (opcode <= Binary && length <= kLength64) {
      const size_t extra = length == kLength64 ? 8 : length == kLength16 ? 2 : 0;
      if (wire.size() < 2 + extra) return 0;
      left_ = extra > 0 ? ReadNumber(wire.substr(2), extra) : length;
      return 2 + extra;
    }
    if (opcode < Close || opcode > Pong || length > kMaxShortLength)
      return Fail(std::string(failure::kForged));
    // A control frame is taken whole, at most 127 bytes, so `left_` stays 0 and its payload never
    // reaches the caller.
    if (wire.size() < 2u + length) return 0;
    if (opcode == Ping) ping_ = wire.substr(2, length);
    ended_ = opcode == Close;
    return 2 + length;
  }

  uint64_t left_ = 0;                // Of the data frame that is being read.
  std::optional<std::string> ping_;  // Only the latest needs an answer.
  bool ended_ = false;
};

HttpHead upgradeRequest(const TransportOptions& options, std::string host, std::string key) {
  // A raw space would end the target early in the request line. "a b" becomes "/a%20b", and an
  // empty path "/".
  HttpHead request{.Method = "GET", .Target = ReplaceAll(options.Path, " ", "%20"), .Version = "HTTP/1.1"};
  if (!request.Target.starts_with('/')) request.Target.insert(0, "/");
  request.Set("Host", std::move(host));
  for (const auto& [name, value] : options.Headers) {
    if (!value.empty()) request.Set(name, value);
  }
  request.Set("Connection", "Upgrade");
  request.Set("Upgrade", "websocket");
  request.Set("Sec-WebSocket-Version", "13");
  request.Set("Sec-WebSocket-Key", std::move(key));
  return request;
}

Task<Result<>> upgrade(Stream& stream, const TransportOptions& options, std::string host) {
  const std::string key = Base64Encode(crypto::RandomBytes(16));
  const std::string request = upgradeRequest(options, std::move(host), key).String();
  const auto sent = co_await stream.Write(request);
  if (!sent) co_return sent;
  const auto response = co_await ReadResponse(stream);
  if (!response) co_return Fail(response.error());
  if (response->Status != 101) co_return Fail(fmt::format("unexpected status {}", response->Status));
  // The hash covers the key's Base64 text as sent, not the 16 random bytes.
  if (response->Get("Sec-WebSocket-Accept") !=
      Base64Encode(Digest(Hash::Sha1, key + std::string(kAcceptSuffix)))) {
    co_return Fail("the server's answer does not match the key");
  }
  co_return {};
}

}  // namespace

Result<> CheckWebSocketOptions(const TransportOptions& options) {
  const HttpHead request = upgradeRequest(options, "host", "key");
  const auto parsed = ParseRequest(request.String());
  if (!parsed || parsed->Fields.size() != request.Fields.size()) return Fail("bad WebSocket path or header");
  return {};
}

// `options` is held by reference across the waits, so it must outlive the task.
Task<Result<StreamPtr>> OpenWebSocket(StreamPtr inner, const TransportOptions& options, std::string host) {
  const auto upgraded = co_await upgrade(*inner, options, std::move(host));
  if (!upgraded) co_return Fail(fmt::format("websocket{}{}", failure::kHandshake, upgraded.error().Message));
  co_return NewCodedStream(std::move(inner), NewWebSocketCodec());
}

CodecPtr NewWebSocketCodec() { return std::make_unique<WebSocketCodec>(); }

}  // namespace fenwa::proxy
