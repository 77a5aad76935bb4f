#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/ip.h"
#include "base/unique_fd.h"
#include "core/netx/fake_ip.h"
#include "core/netx/hooks.h"
#include "core/netx/host_set.h"
#include "core/netx/http.h"
#include "core/netx/settings.h"
#include "core/netx/sockets.h"

namespace fenwa::netx {

// The core's own access to the network. One object serves the whole process, from any thread.
//
// A request tries its routes in this order: through the engine; directly, past another program's tunnel when
// one holds the default route; through that tunnel; through another program's proxy. A route that failed a
// host goes last for a while. Certificates are always checked, at the corrected time.
//
// Where several objects have set a hook, the newest that has an answer decides.
class Stack {
 public:
  Stack(Settings settings, Clock& clock);
  ~Stack();

  // Any status is an answer. Follows redirects.
  Outcome Do(const Context& ctx, const Request& request);

  // Only these hosts are accepted by their pinned key, and their answers correct the clock.
  HostSet& PanelHosts();
  const std::vector<std::string>& APIPins() const;  // sorted

  // The time, corrected by the last measured skew while that is fresh.
  Time Now() const;
  Duration ClockSkew() const;  // that correction
  // Measures the skew at the clock addresses; joins a run that is under way.
  void SyncClock(const Context& ctx);
  // Told the skew (network time minus local time) when a correction becomes needed where none was.
  [[nodiscard]] Registration OnSkew(std::function<void(Duration)> callback);

  // A host's real addresses, IPv4 first; never empty, and never fake ones.
  Result<std::vector<IP>> LookupIP(const Context& ctx, std::string_view host);
  // Drops the resolver's cache and the bypass state.
  void ResetDNS();

  // The physical interface that the core's sockets are bound to while another program's tunnel holds the
  // default route; none otherwise.
  std::optional<std::string> Bypassing();
  // Makes the next question measure again.
  void ResetBypass();
  // The bypass interface; "- r …" when a tunnel cannot be bypassed, "- n（…）" when the routes cannot be
  // read; else empty.
  std::string BypassReport();
  // Run as a task whenever the answer of Bypassing changes.
  [[nodiscard]] Registration OnBypassChange(std::function<void()> callback);
  // For a socket about to be connected to `peer` directly: binds it while the bypass is active.
  Result<> ProtectControl(int socket, const IP& peer);
  // A non-blocking TCP connection through such a socket.
  Result<UniqueFd> DialDirect(const Context& ctx, const IP& address, uint16_t port);

  // The source of the engine route, asked for each request; it answers an empty function when there is none.
  [[nodiscard]] Registration SetOwnDialer(std::function<Dialer()> source);
  // Whether the tunnel that holds the default route is the core's own, which is not bypassed.
  [[nodiscard]] Registration SetOurTunnel(std::function<bool()> test);
  // The source of another program's "http://…" or "socks5://…" proxy; it answers the empty text for none.
  [[nodiscard]] Registration SetOtherProxy(std::function<std::string()> source);
  // Forgets which routes failed, so that requests try the engine first again.
  void ResetOwnRoute();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The size of a skew in its largest unit: "3 天".
std::string FormatSkew(Duration skew);

}  // namespace fenwa::netx
