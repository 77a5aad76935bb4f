#pragma once

#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Texts are UTF-8. Views that are returned point into the argument. Case means ASCII case.
namespace fenwa {

// Without Unicode white space at either end.
std::string_view Trim(std::string_view text);
// Without any of the ASCII `characters` at either end.
std::string_view Trim(std::string_view text, std::string_view characters);
std::string_view TrimPrefix(std::string_view text, std::string_view prefix);
std::string_view TrimSuffix(std::string_view text, std::string_view suffix);

std::string Lower(std::string_view text);
std::string Upper(std::string_view text);
bool EqualFold(std::string_view a, std::string_view b);

// Every piece between separators, empty ones included.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);
// The runs of characters between ASCII white space.
std::vector<std::string_view> Fields(std::string_view text);
// The text before and after the first separator; none without one.
std::optional<std::pair<std::string_view, std::string_view>> Cut(std::string_view text,
                                                                 std::string_view separator);
std::string Join(std::span<const std::string> pieces, std::string_view separator);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The whole text as an integer that fits T; no blanks and no "+".
template <class T = int64_t>
std::optional<T> ParseInt(std::string_view text, int base = 10) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Takes the first character off a non-empty text; a byte that is not UTF-8 gives U+FFFD.
char32_t PopRune(std::string_view& text);
void AppendRune(std::string& text, char32_t rune);
size_t RuneCount(std::string_view text);
std::string_view FirstRunes(std::string_view text, size_t count);
// The text with U+FFFD in place of every byte that is not UTF-8.
std::string ValidUtf8(std::string_view text);
// ValidUtf8 with a blank in place of every control character but the line feed, and of every format
// character, line separator and paragraph separator (Unicode's Cc, Cf, Zl and Zp): outside text in a line can
// then neither hide its end, nor show its words in another order, nor hide characters between them.
std::string WithoutControls(std::string_view text);

}  // namespace fenwa
