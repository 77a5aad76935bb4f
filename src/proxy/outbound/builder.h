#pragma once

#include "base/result.h"

namespace fenwa::proxy {

struct Runtime;

// Makes the document's outbounds, each after its members and its detour. Fails on an unknown type, on a tag
// that is missing or used twice, and on outbounds that lead back to themselves.
Result<> BuildOutbounds(Runtime& runtime);

}  // namespace fenwa::proxy
