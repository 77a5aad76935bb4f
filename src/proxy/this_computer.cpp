#include "proxy/this_computer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/time.h"
#include "platform/interfaces.h"
#include "proxy/dns/local_names.h"

namespace fenwa::proxy {
namespace {

// inet_aton also takes fewer than four parts and octal or hexadecimal ones, as many programs' parsers do.
std::optional<IP> parseLoosely(const std::string& text) {
  if (const auto strict = IP::Parse(text)) return strict;
  in_addr address{};
  if (::inet_aton(text.c_str(), &address) == 0) return std::nullopt;
  return IP::FromBytes({reinterpret_cast<const uint8_t*>(&address.s_addr), sizeof address.s_addr});
}

// The addresses of the interfaces, read again at most once a second: a flood of connections would otherwise
// have each ask the system. None when they cannot be read. Each instance's thread keeps its own.
const std::optional<std::vector<IP>>& ownAddresses() {
  constexpr Duration kFresh = 1s;
  thread_local std::optional<std::vector<IP>> addresses;
  thread_local Instant readAt;
  const Instant now = std::chrono::steady_clock::now();
  if (addresses && now - readAt < kFresh) return addresses;
  const auto interfaces = platform::Interfaces();
  addresses.reset();
  if (!interfaces) return addresses;
  addresses.emplace();
  for (const platform::Interface& interface : *interfaces) {
    for (const IPPrefix& own : interface.Addresses) addresses->push_back(own.Address.Unmap());
  }
  readAt = now;
  return addresses;
}

}  // namespace

bool IsThisComputer(const IP& address) {
  const IP plain = address.Unmap();
  if (plain.IsLoopback() || plain.IsUnspecified() || (plain.Is4() && plain.Bytes()[0] == 0)) return true;
  const auto& own = ownAddresses();
  return !own || std::ranges::find(*own, plain) != own->end();
}

bool IsThisComputer(const Address& destination) {
  if (!destination.IsName()) return IsThisComputer(destination.Ip);
  std::string host = Lower(TrimSuffix(destination.Name, "."));
  if (host.size() > 2 && host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (IsWithin(host, "localhost")) return true;
  const auto address = parseLoosely(host);
  return address && IsThisComputer(*address);
}

}  // namespace fenwa::proxy
