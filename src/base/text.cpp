#include "base/text.h"

#include <algorithm>
#include <utility>

namespace fenwa {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

bool isSpace(char32_t rune) {
  return rune == ' ' || (rune >= '\t' && rune <= '\r') || rune == 0x85 || rune == 0xA0 || rune == 0x1680 ||
         (rune >= 0x2000 && rune <= 0x200A) || rune == 0x2028 || rune == 0x2029 || rune == 0x202F ||
         rune == 0x205F || rune == 0x3000;
}

bool isContinuation(char byte) { return (byte & 0xC0) == 0x80; }
bool isScalar(char32_t rune) { return rune <= 0x10FFFF && (rune < 0xD800 || rune > 0xDFFF); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

}  // namespace

std::string_view Trim(std::string_view text) {
  for (auto rest = text; !rest.empty() && isSpace(PopRune(rest));) text = rest;
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && isContinuation(text[start])) --start;
    auto last = text.substr(start);
    if (!isSpace(PopRune(last)) || !last.empty()) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view Trim(std::string_view text, std::string_view characters) {
  text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
  return text.substr(0, text.find_last_not_of(characters) + 1);
}

std::string_view TrimPrefix(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string_view TrimSuffix(std::string_view text, std::string_view suffix) {
  return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

std::string Lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), lower);
  return result;
}

std::string Upper(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), upper);
  return result;
}

bool EqualFold(std::string_view a, std::string_view b) { return std::ranges::equal(a, b, {}, lower, lower); }

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  while (const auto halves = Cut(text, separator)) {
    pieces.push_back(halves->first);
    text = halves->second;
  }
  pieces.push_back(text);
  return pieces;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (size_t start = text.find_first_not_of(kAsciiSpace); start != std::string_view::npos;) {
    const size_t end = text.find_first_of(kAsciiSpace, start);
    fields.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(kAsciiSpace, end);
  }
  return fields;
}

std::optional<std::pair<std::string_view, std::string_view>> Cut(std::string_view text,
                                                                 std::string_view separator) {
  const size_t at = text.find(separator);
  if (separator.empty() || at == std::string_view::npos) return std::nullopt;
  return std::pair(text.substr(0, at), text.substr(at + separator.size()));
}

std::string Join(std::span<const std::string> pieces, std::string_view separator) {
  std::string result;
  for (const auto& piece : pieces) {
    if (&piece != pieces.data()) result += separator;
    result += piece;
  }
  return result;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  while (const auto halves = Cut(text, from)) {
    result.append(halves->first).append(to);
    text = halves->second;
  }
  return result.append(text);
}

char32_t PopRune(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text.front());
  text.remove_prefix(1);
  if (lead < 0x80) return lead;
  if (lead < 0xC2 || lead > 0xF4) return kReplacement;

  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  const size_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  if (text.size() < more) return kReplacement;
  char32_t rune = lead & (0x3F >> more);
  for (const char byte : text.substr(0, more)) {
    if (!isContinuation(byte)) return kReplacement;
    rune = rune << 6 | (byte & 0x3F);
  }
  if (rune < kSmallest[more] || !isScalar(rune)) return kReplacement;
  text.remove_prefix(more);
  return rune;
}

void AppendRune(std::string& text, char32_t rune) {
  if (!isScalar(rune)) rune = kReplacement;
  constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
  const int more = rune >= 0x10000 ? 3 : rune >= 0x800 ? 2 : rune >= 0x80 ? 1 : 0;
  text += static_cast<char>(kLead[more] | rune >> (6 * more));
  for (int i = more - 1; i >= 0; --i) text += static_cast<char>(0x80 | (rune >> (6 * i) & 0x3F));
}

size_t RuneCount(std::string_view text) {
  size_t count = 0;
  for (; !text.empty(); ++count) PopRune(text);
  return count;
}

std::string_view FirstRunes(std::string_view text, size_t count) {
  auto rest = text;
  for (; count > 0 && !rest.empty(); --count) PopRune(rest);
  return text.substr(0, text.size() - rest.size());
}

std::string ValidUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) AppendRune(result, PopRune(text));
  return result;
}

std::string WithoutControls(std::string_view text) {
  // Unicode's control, format, line separator and paragraph separator characters, in order.
  static constexpr std::pair<char32_t, char32_t> kBlanked[] = {
#include "blanked_characters.inc"
  };
  const auto control = [](char32_t rune) {
    const auto* range = std::ranges::lower_bound(kBlanked, rune, {}, &std::pair<char32_t, char32_t>::second);
    return rune != '\n' && range != std::end(kBlanked) && range->first <= rune;
  };
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const char32_t rune = PopRune(text);
    AppendRune(result, control(rune) ? U' ' : rune);
  }
  return result;
}

}  // namespace fenwa
