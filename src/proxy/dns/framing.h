#pragma once

#include <string>
#include <string_view>

#include "proxy/stream.h"

// On a stream, each DNS message follows its length in two bytes.
namespace fenwa::proxy {

Task<Result<>> WriteDnsMessage(Stream& stream, std::string_view message);
Task<Result<std::string>> ReadDnsMessage(Stream& stream);

}  // namespace fenwa::proxy
