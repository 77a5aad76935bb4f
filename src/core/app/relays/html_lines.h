#pragma once

#include <string>
#include <vector>

namespace fenwa::app {

// A panel's HTML as trimmed, non-empty lines of plain text.
std::vector<std::string> HtmlLines(std::string html);

}  // namespace fenwa::app
