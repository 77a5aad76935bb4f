#include "base/html_entities.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/text.h"

namespace fenwa {
namespace {

struct Entity {
  std::string_view Name;  // With its ";". Some old names are listed without it too.
  std::string_view Text;
};

// Sorted by name.
constexpr Entity kEntities[] = {
#include "html_entities.inc"
};
constexpr size_t kLongestName = 32;

const Entity* find(std::string_view name) {
  const Entity* found = std::ranges::lower_bound(kEntities, name, {}, &Entity::Name);
  return found != std::end(kEntities) && found->Name == name ? found : nullptr;
}

// Each of these decodes the reference at the start of `rest`, which follows an "&", and answers how many
// bytes it took: 0 when there is none.

size_t decodeNamed(std::string_view rest, std::string& out) {
  for (size_t size = std::min(rest.size(), kLongestName); size > 0; --size) {
    if (const Entity* entity = find(rest.substr(0, size))) {
      out += entity->Text;
      return size;
    }
  }
  return 0;
}

size_t decodeNumeric(std::string_view rest, std::string& out) {
  const bool hex = rest.starts_with("#x") || rest.starts_with("#X");
  const char* digits = rest.data() + (hex ? 2 : 1);
  uint32_t number = 0;  // Stays 0 on overflow.
  const char* end = std::from_chars(digits, rest.data() + rest.size(), number, hex ? 16 : 10).ptr;
  if (end == digits) return 0;

  if (const Entity* renumbered = find(fmt::format("#{}", number))) {
    out += renumbered->Text;
  } else {
    const bool valid = number != 0 && number <= 0x10FFFF && (number < 0xD800 || number > 0xDFFF);
    AppendRune(out, valid ? number : U'\uFFFD');
  }
  const auto size = static_cast<size_t>(end - rest.data());
  return rest.substr(size).starts_with(';') ? size + 1 : size;
}

}  // namespace

std::string HtmlUnescape(std::string_view text) {
  std::string out;
  while (const auto parts = Cut(text, "&")) {
    const auto [before, rest] = *parts;
    out += before;
    const size_t taken = rest.starts_with('#') ? decodeNumeric(rest, out) : decodeNamed(rest, out);
    if (taken == 0) out += '&';
    text = rest.substr(taken);
  }
  return out += text;
}

}  // namespace fenwa
