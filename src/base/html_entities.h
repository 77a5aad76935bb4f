#pragma once

#include <string>
#include <string_view>

namespace fenwa {

// Decodes named and numeric character references as a browser does. An "&" that starts none stays.
std::string HtmlUnescape(std::string_view text);

}  // namespace fenwa
