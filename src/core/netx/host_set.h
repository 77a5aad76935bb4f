#pragma once

#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fenwa::netx {

// Host names in lower case. Safe to share between threads.
class HostSet {
 public:
  // Adds the host of each address that parses.
  void Register(std::span<const std::string> addresses);
  std::vector<std::string> All() const;  // sorted
  bool Contains(std::string_view host) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> hosts_;
};

}  // namespace fenwa::netx
