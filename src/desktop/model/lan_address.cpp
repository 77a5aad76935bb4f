/*
 * Collects the IPv4 addresses of the running, non-loopback interfaces and picks one by name and
 * range. The order of the list decides between equals.
 */
#include "desktop/model/lan_address.h"

#include "platform/interfaces.h"

namespace fenwa::desktop::LanAddress {
namespace {

// "en" on macOS; Linux also has "eth" and "wl".
bool isPhysical(const QString& name) {
  return name.startsWith("en") || name.startsWith("eth") || name.startsWith("wl");
}

// The parse result is used unchecked, so `range` must be a valid prefix.
bool isIn(const IP& address, std::string_view range) { return IPPrefix::Parse(range)->Contains(address); }

}  // namespace

QString choose(const QList<Candidate>& candidates) {
  QString fallback;
  for (const auto& [interface, ipv4] : candidates) {
    if (!isPhysical(interface) || !ipv4.Is4()) continue;
    const QString address = QString::fromStdString(ipv4.String());
    if (isIn(ipv4, "10.0.0.0/8") || isIn(ipv4, "172.16.0.0/12") || isIn(ipv4, "192.168.0.0/16"))
      return address;
    // Self-assigned addresses, and the range that tunnels use.
    if (fallback.isEmpty() && !isIn(ipv4, "169.0.0.0/8") && !isIn(ipv4, "198.18.0.0/15")) fallback = address;
  }
  return fallback;
}

QString current() {
  QList<Candidate> candidates;
  // If the interfaces cannot be listed, the loop has nothing to visit and the result is an empty
  // string.
  for (const platform::Interface& interface :
       platform::Interfaces().value_or(std::vector<platform::Interface>())) {
    if (!interface.Up || interface.Loopback) continue;
    for (const IPPrefix& entry : interface.Addresses) {
      if (entry.Address.Is4()) candidates.append({QString::fromStdString(interface.Name), entry.Address});
    }
  }
  return choose(candidates);
}

}  // namespace fenwa::desktop::LanAddress
