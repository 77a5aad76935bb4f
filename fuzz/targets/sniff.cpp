// The first bytes of a connection or a flow.

#include "fuzz/support/target.h"
#include "proxy/router.h"

namespace fenwa::fuzz {
namespace {

using namespace proxy;

void run(std::string_view input) {
  for (const Network network : {Network::Tcp, Network::Udp}) {
    const std::string domain = Sniff(network, input).Domain;
    Check(domain.empty() || Address::From(domain, 443), "a sniffed domain can be dialled");
  }
}

const bool kRegistered = Register("sniff", run);

}  // namespace
}  // namespace fenwa::fuzz
