#include "support/uplink.h"

#include <fcntl.h>
#include <sched.h>

#include <future>

#include <fmt/format.h>

#include "support/expect.h"

namespace fenwa::testing {

Uplink::Uplink() : holder_({"unshare", "--net", "sh", "-c", "echo ready; exec sleep infinity"}) {
  if (!Eventually([this] { return holder_.Output() == "ready\n"; }))
    throw std::runtime_error(holder_.Output());
  RunToEnd({"ip", "link", "add", "en0", "type", "veth", "peer", "name", "wan0", "netns",
            std::to_string(holder_.Pid())});
  RunToEnd(Beyond(
      {"sh", "-ec",
       fmt::format(
           "ip link set lo up; ip addr add {} dev lo; ip addr add {} dev lo nodad\n"
           "ip addr add 192.168.77.1/24 dev wan0; ip addr add fd77::1/64 dev wan0 nodad; ip link set wan0 up",
           kIpv4, kIpv6)}));
  RunToEnd({"sh", "-ec",
            "ip addr add 192.168.77.2/24 dev en0; ip addr add fd77::2/64 dev en0 nodad; ip link set en0 up\n"
            "ip route add default via 192.168.77.1; ip route add default via fd77::1"});
}

std::vector<std::string> Uplink::Beyond(const std::vector<std::string>& command) const {
  std::vector<std::string> whole = {"nsenter", "--net", "--target", std::to_string(holder_.Pid())};
  whole.insert(whole.end(), command.begin(), command.end());
  return whole;
}

void Uplink::Visit(const std::function<void()>& action) const {
  const auto visit = [&] {
    const UniqueFd far(::open(fmt::format("/proc/{}/ns/net", holder_.Pid()).c_str(), O_RDONLY | O_CLOEXEC));
    if (::setns(far.Get(), CLONE_NEWNET) != 0) throw std::runtime_error("cannot reach the far side");
    action();
  };
  std::async(std::launch::async, visit).get();
}

}  // namespace fenwa::testing
