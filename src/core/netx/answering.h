#pragma once

#include <functional>
#include <span>
#include <string>

#include "core/netx/stack.h"

namespace fenwa::netx {

// Must return soon after its context ends.
using Check = std::function<bool(const Context&, const std::string& address)>;

// Checks all addresses at once and gives the first in list order that succeeds; the empty text when none does
// or the context ends first.
std::string FirstAnswering(const Context& ctx, std::span<const std::string> addresses, const Check& check);

// Whether a support chat page answers with a status below 500.
bool ChatAnswers(Stack& stack, const Context& ctx, const std::string& address);

}  // namespace fenwa::netx
