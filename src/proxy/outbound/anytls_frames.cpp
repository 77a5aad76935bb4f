#include "proxy/outbound/anytls_frames.h"

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/text.h"
#include "proxy/bytes/cipher.h"
#include "proxy/bytes/wire.h"
#include "proxy/failures.h"

namespace fenwa::proxy::anytls {
namespace {

constexpr std::string_view kDefaultScheme =
    "stop=8\n"
    "0=30-30\n"
    "1=100-400\n"
    "2=400-500,c,500-1000,c,500-1000,c,500-1000,c,500-1000\n"
    "3=9-9,500-1000\n"
    "4=500-1000\n"
    "5=500-1000\n"
    "6=500-1000\n"
    "7=500-1000";

// A server's scheme pads the first writes of every session; more than this is no disguise but a burden.
constexpr size_t kMaxStop = 256;
constexpr size_t kMaxParts = 64;
// The most padding that a scheme may have a session send, whatever the session carries.
constexpr size_t kMaxPadding = 64 * 1024;

}  // namespace

void AppendFrame(Buffer& wire, Command command, uint32_t stream, std::string_view data) {
  char* header = wire.Extend(kHeaderSize);
  header[0] = static_cast<char>(command);
  Number(stream, 4).copy(header + 1, 4);
  Number(data.size(), 2).copy(header + 5, 2);
  wire.Append(data);
}

Result<std::optional<Frame>> PeekFrame(std::string_view bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  if (ByteAt(bytes, 0) > static_cast<uint8_t>(Command::ServerSettings))
    return Fail(std::string(failure::kForged));
  const size_t size = kHeaderSize + ReadNumber(bytes.substr(5), 2);
  if (bytes.size() < size) return std::nullopt;
  return Frame{.Kind = static_cast<Command>(bytes[0]),
               .Stream = static_cast<uint32_t>(ReadNumber(bytes.substr(1), 4)),
               .Data = bytes.substr(kHeaderSize, size - kHeaderSize),
               .Size = size};
}

std::string Authentication(std::string_view password, size_t padding) {
  return Digest(Hash::Sha256, password) + Number(padding, 2) + std::string(padding, '\0');
}

const PaddingScheme& PaddingScheme::Default() {
  static const PaddingScheme scheme = *Parse(kDefaultScheme);
  return scheme;
}

std::optional<PaddingScheme> PaddingScheme::Parse(std::string_view text) {
  PaddingScheme scheme;
  scheme.md5_ = HexEncode(Digest(Hash::Md5, text));
  bool stopped = false;
  for (const std::string_view line : fenwa::Split(text, "\n")) {
    const auto entry = Cut(Trim(line), "=");
    if (!entry) continue;
    const auto key = ParseInt<size_t>(entry->first);
    if (entry->first == "stop") {
      const auto stop = ParseInt<size_t>(entry->second);
      if (!stop || *stop > kMaxStop) return std::nullopt;
      scheme.stop_ = *stop;
      stopped = true;
    } else if (key && *key < kMaxStop) {
      std::vector<Part>& parts = scheme.packets_[*key];
      for (const std::string_view item : fenwa::Split(entry->second, ",")) {
        if (item == "c") {
          parts.push_back({.Check = true});
          continue;
        }
        const auto range = Cut(item, "-");
        const auto low = ParseInt<size_t>(range ? range->first : item);
        const auto high = range ? ParseInt<size_t>(range->second) : low;
        if (!low || !high || *low > *high || *high > kMaxData) return std::nullopt;
        parts.push_back({.Min = *low, .Max = *high});
      }
      // The first write is the password's, which is never split.
      if (parts.size() > kMaxParts || (*key == 0 && parts.size() > 1)) return std::nullopt;
    }
  }
  if (!stopped) return std::nullopt;
  // Padding fills a part only where the data runs out, so a session sends at most the largest of every part.
  size_t padding = 0;
  for (const auto& [index, parts] : scheme.packets_) {
    if (index >= scheme.stop_) continue;
    for (const Part& part : parts) padding += part.Max;
  }
  if (padding > kMaxPadding) return std::nullopt;
  return scheme;
}

size_t PaddingScheme::AuthenticationPadding() const {
  const auto first = packets_.find(0);
  if (stop_ == 0 || first == packets_.end() || first->second.empty() || first->second[0].Check) return 0;
  return crypto::RandomBetween(first->second[0].Min, first->second[0].Max);
}

std::vector<std::string> PaddingScheme::Split(size_t index, std::string_view bytes) const {
  const auto packet = packets_.find(index);
  if (index >= stop_ || packet == packets_.end()) return {std::string(bytes)};
  std::vector<std::string> writes;
  for (const Part& part : packet->second) {
    if (part.Check) {
      if (bytes.empty()) break;
      continue;
    }
    const size_t size = crypto::RandomBetween(part.Min, part.Max);
    if (bytes.size() > size) {
      writes.emplace_back(bytes.substr(0, size));
      bytes.remove_prefix(size);
      continue;
    }
    std::string write(std::exchange(bytes, {}));
    if (write.size() + kHeaderSize <= size) {
      Buffer waste;
      AppendFrame(waste, Command::Waste, 0, std::string(size - write.size() - kHeaderSize, '\0'));
      write += waste.View();
    }
    writes.push_back(std::move(write));
  }
  if (!bytes.empty()) writes.emplace_back(bytes);
  return writes;
}

}  // namespace fenwa::proxy::anytls
