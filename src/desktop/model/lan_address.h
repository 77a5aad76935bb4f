#pragma once

#include <QList>
#include <QString>

#include "base/ip.h"

// This computer's address in the local network, for devices that are to use its shared proxy.
namespace fenwa::desktop::LanAddress {

struct Candidate {
  QString interface;
  IP ipv4;
};

// The first private address of a wired or wireless interface, else their first routable one, else empty.
QString choose(const QList<Candidate>& candidates);

// Chooses among the interfaces that are up.
QString current();

}  // namespace fenwa::desktop::LanAddress
