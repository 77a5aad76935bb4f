#include "desktop/model/lan_address.h"

#include <QNetworkInterface>

namespace fenwa::desktop::LanAddress {
namespace {

// "en" on macOS; Linux also has "eth" and "wl".
bool isPhysical(const QString& name) {
  return name.startsWith("en") || name.startsWith("eth") || name.startsWith("wl");
}

bool isIn(const QHostAddress& address, const char* subnet) {
  return address.isInSubnet(QHostAddress::parseSubnet(subnet));
}

}  // namespace

QString choose(const QList<Candidate>& candidates) {
  QString fallback;
  for (const auto& [interface, ipv4] : candidates) {
    if (!isPhysical(interface)) continue;
    const QHostAddress address(ipv4);
    if (isIn(address, "10.0.0.0/8") || isIn(address, "172.16.0.0/12") || isIn(address, "192.168.0.0/16")) {
      return address.toString();
    }
    // Self-assigned addresses, and the range that tunnels use.
    if (fallback.isEmpty() && !isIn(address, "169.0.0.0/8") && !isIn(address, "198.18.0.0/15")) {
      fallback = address.toString();
    }
  }
  return fallback;
}

QString current() {
  QList<Candidate> candidates;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    const auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      if (entry.ip().protocol() == QHostAddress::IPv4Protocol)
        candidates.append({interface.name(), entry.ip().toIPv4Address()});
    }
  }
  return choose(candidates);
}

}  // namespace fenwa::desktop::LanAddress
