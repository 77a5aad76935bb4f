#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fenwa {

std::string HexEncode(std::string_view bytes);  // lower case
std::optional<std::string> HexDecode(std::string_view text);

std::string Base64Encode(std::string_view bytes);  // the standard alphabet, padded
// Takes either alphabet, padded or not, with ASCII white space anywhere.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace fenwa
