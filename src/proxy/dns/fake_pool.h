#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/ip.h"
#include "base/unique_fd.h"

namespace fenwa::proxy {

// Gives names addresses that stand for them, so that a connection tells where it is going without the name
// ever being looked up. The newest names are kept, also across a restart or a kill.
class FakePool {
 public:
  // `range` is an IPv4 prefix of at most 29 bits. Without a usable `file` nothing outlives the pool.
  FakePool(const IPPrefix& range, std::string file);

  // `name` holds no blank and no line break.
  IP AddressOf(const std::string& name);
  // Whether the address is a fake one, and the name that it stands for, if it still does.
  bool Covers(const IP& address) const { return range_.Contains(address); }
  const std::string* NameOf(const IP& address) const;

 private:
  IP addressAt(uint32_t slot) const;
  uint32_t slotOf(const IP& address) const;
  void assign(uint32_t slot, const std::string& name);
  void releaseOldest();
  void load();
  void rewrite();
  std::string line(uint32_t slot) const;

  const IPPrefix range_;
  const std::string file_;
  const uint32_t slots_;
  const size_t capacity_;
  uint32_t next_ = 0;
  std::unordered_map<uint32_t, std::string> names_;
  std::unordered_map<std::string_view, uint32_t> slotsByName_;
  std::deque<uint32_t> oldestFirst_;
  UniqueFd journal_;
  size_t journalLines_ = 0;
};

}  // namespace fenwa::proxy
