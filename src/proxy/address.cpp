#include "proxy/address.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ranges>
#include <utility>
#include <vector>

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxName = 253;  // Without the final dot.
constexpr size_t kMaxLabel = 63;

// Underscores are in real names (service labels, some hosts of content networks), and some sites have a
// hyphen at a label's end, which is why those are taken too.
bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isAsciiName(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > kMaxName) return false;
  return std::ranges::all_of(std::views::split(name, '.'), [](const auto label) {
    return !label.empty() && label.size() <= kMaxLabel && std::ranges::all_of(label, isNameByte);
  });
}

// How many bytes a UTF-8 sequence takes, by its first byte; 0 for one that no sequence begins with.
size_t sequenceSize(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// The code points of the text, or none when it is not UTF-8 in its shortest form.
std::optional<std::vector<char32_t>> codePoints(std::string_view text) {
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  std::vector<char32_t> points;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t size = sequenceSize(lead);
    if (size == 0 || at + size > text.size()) return std::nullopt;
    char32_t point = size == 1 ? lead : lead & (0x7F >> size);
    for (size_t i = 1; i < size; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = point << 6 | (next & 0x3F);
    }
    if (point < kSmallest[size] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return std::nullopt;
    points.push_back(point);
    at += size;
  }
  return points;
}

// What would hide or change what a reader sees of a name: controls, blanks, marks of direction, and the
// characters that are drawn as nothing. No IDN holds any of them, though a mapping of IDNs drops some.
bool misleads(char32_t point) {
  constexpr std::array<std::pair<char32_t, char32_t>, 21> kRanges = {{
      {0x00, 0x20},       {0x7F, 0xA0},     {0xAD, 0xAD},     {0x34F, 0x34F},     {0x61C, 0x61C},
      {0x115F, 0x1160},   {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  }};
  const bool noncharacter = (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE;
  return noncharacter || std::ranges::any_of(kRanges, [point](const auto& range) {
           return point >= range.first && point <= range.second;
         });
}

// A name in Unicode, as some clients send an IDN, in its A-label form ("bücher.example" is
// "xn--bcher-kva.example"), so that rules, lookups and the connection list see what the DNS holds.
std::optional<std::string> aLabelsOf(std::string_view name) {
  const auto points = codePoints(name);
  if (!points || std::ranges::any_of(*points, misleads)) return std::nullopt;
  char* converted = nullptr;
  if (idn2_to_ascii_8z(std::string(name).c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) !=
      IDN2_OK)
    return std::nullopt;
  const std::unique_ptr<char, decltype(&idn2_free)> owned(converted, &idn2_free);
  std::string ascii(converted);
  if (!isAsciiName(ascii)) return std::nullopt;
  return ascii;
}

}  // namespace

std::string Endpoint::String() const { return HostPort{Ip.String(), Port}.String(); }

std::optional<Address> Address::From(std::string_view host, uint16_t port) {
  std::string_view bare = host;
  if (bare.size() > 2 && bare.starts_with('[') && bare.ends_with(']')) bare = bare.substr(1, bare.size() - 2);
  if (const auto ip = IP::Parse(bare)) return Address{{}, ip->Unmap(), port};
  if (isAsciiName(host)) return Address{std::string(host), {}, port};
  if (std::ranges::all_of(host, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::nullopt;
  auto name = aLabelsOf(host);
  if (!name) return std::nullopt;
  return Address{std::move(*name), {}, port};
}

std::string Address::String() const { return HostPort{Host(), Port}.String(); }

}  // namespace fenwa::proxy
