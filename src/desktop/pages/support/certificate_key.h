#pragma once

#include <optional>
#include <string_view>

namespace fenwa::desktop {

// The part of a DER-encoded X.509 certificate that is its SubjectPublicKeyInfo, header included. Any bytes
// may be given: nothing outside them is read.
std::optional<std::string_view> subjectPublicKeyInfo(std::string_view certificate);

}  // namespace fenwa::desktop
