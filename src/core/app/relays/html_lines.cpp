#include "core/app/relays/html_lines.h"

#include <re2/re2.h>

#include "base/html_entities.h"
#include "base/text.h"

namespace fenwa::app {

std::vector<std::string> HtmlLines(std::string html) {
  static const RE2 kLineBreak(R"((?i)<\s*(?:br|/p|/li|/div|/h\d|/tr)\s*/?>)");
  static const RE2 kTag("<[^>]*>");
  RE2::GlobalReplace(&html, kLineBreak, "\n");
  RE2::GlobalReplace(&html, kTag, "");

  const std::string text = HtmlUnescape(html);
  std::vector<std::string> lines;
  for (const std::string_view piece : Split(text, "\n")) {
    if (const auto line = Trim(piece); !line.empty()) lines.emplace_back(line);
  }
  return lines;
}

}  // namespace fenwa::app
