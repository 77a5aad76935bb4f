#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace fenwa::testing {

// Puts a private network (see EnterPrivateNetwork) online: its default routes lead over "en0" to a second
// namespace that stands for the internet, and that has two addresses off the link for servers to listen on.
class Uplink {
 public:
  static constexpr const char* kIpv4 = "203.0.113.10";
  static constexpr const char* kIpv6 = "2001:db8::10";

  Uplink();

  // `command` as it must be given to run on the far side.
  std::vector<std::string> Beyond(const std::vector<std::string>& command = {}) const;
  // Runs `action` on the far side, where the sockets and threads that it makes then stay.
  void Visit(const std::function<void()>& action) const;

 private:
  ChildProcess holder_;
};

}  // namespace fenwa::testing
