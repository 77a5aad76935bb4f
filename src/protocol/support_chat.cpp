#include "protocol/support_chat.h"

#include <cstdlib>
#include <string_view>

namespace fenwa::protocol {

std::string ChatHost() {
  // The chat page is told the user's e-mail and plan, so the environment may only name a local port.
  constexpr std::string_view kLoopback = "127.0.0.1:";
  const char* variable = std::getenv("FENWA_CHAT_HOST");
  const std::string_view host = variable != nullptr ? variable : "";
  const bool local = host.starts_with(kLoopback) &&
                     host.find_first_not_of("0123456789", kLoopback.size()) == std::string_view::npos;
  return local ? std::string(host) : FENWA_CHAT_HOST;
}

}  // namespace fenwa::protocol
