#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "proxy/bytes/buffer.h"

// The framing of AnyTLS: a password hash with padding, then frames of streams and of the session itself, some
// of them split and padded as the server's padding scheme says.
namespace fenwa::proxy::anytls {

enum class Command : uint8_t {
  Waste = 0,
  Syn = 1,
  Push = 2,
  Fin = 3,
  Settings = 4,
  Alert = 5,
  UpdatePadding = 6,
  SynAck = 7,
  HeartRequest = 8,
  HeartResponse = 9,
  ServerSettings = 10,
};

inline constexpr size_t kHeaderSize = 7;
inline constexpr size_t kMaxData = UINT16_MAX;

struct Frame {
  Command Kind;
  uint32_t Stream;
  std::string_view Data;
  size_t Size;  // With the header.
};

void AppendFrame(Buffer& wire, Command command, uint32_t stream, std::string_view data = {});
// The frame that the bytes begin with; none while it has not arrived whole. Fails on a command unknown to the
// protocol.
Result<std::optional<Frame>> PeekFrame(std::string_view bytes);

// What the client sends first: the hash of its password and `padding` bytes of nothing.
std::string Authentication(std::string_view password, size_t padding);

// How the first writes of a session are cut up and padded, so that their sizes say nothing of their content.
class PaddingScheme {
 public:
  static const PaddingScheme& Default();
  // Fails on a scheme that does not parse, or that asks for more than a session should send: over 256
  // writes, 64 parts of one, or 64 KiB of padding in all.
  static std::optional<PaddingScheme> Parse(std::string_view text);

  // Of the text, in lower-case hex: how the server tells whether the client has its scheme.
  const std::string& Md5() const { return md5_; }
  // The number of the first write that is sent as it is, and every one after it.
  size_t Stop() const { return stop_; }
  // The padding after the password hash, which is the session's first write.
  size_t AuthenticationPadding() const;
  // The writes into which the session's write number `index` is to be split, each padded with a waste frame
  // where its part asks for more than is left; the bytes as they are when the scheme says nothing of it.
  std::vector<std::string> Split(size_t index, std::string_view bytes) const;

 private:
  struct Part {
    size_t Min = 0;
    size_t Max = 0;
    bool Check = false;  // Stop here when nothing is left.
  };

  PaddingScheme() = default;

  std::string md5_;
  size_t stop_ = 0;
  std::map<size_t, std::vector<Part>> packets_;
};

}  // namespace fenwa::proxy::anytls
