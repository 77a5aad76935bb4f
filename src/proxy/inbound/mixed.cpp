#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/inbound.h"
#include "proxy/inbound/http_server.h"
#include "proxy/inbound/socks_server.h"
#include "proxy/runtime.h"
#include "proxy/socks5.h"
#include "proxy/transport/listener.h"

namespace fenwa::proxy {
namespace {

// One port for HTTP and SOCKS5 clients, told apart by their first byte.
class MixedInbound final : public Inbound {
 public:
  MixedInbound(std::string tag, Listener listener, Runtime& runtime)
      : tag_(std::move(tag)), listener_(std::move(listener)), runtime_(runtime) {
    tasks_.Spawn(accept());
  }

 private:
  Task<> accept() {
    for (;;) {
      Listener::Accepted accepted = co_await listener_.Accept();
      tasks_.Spawn(serve(std::move(accepted)));
    }
  }

  Task<> serve(Listener::Accepted accepted) {
    const auto spoke = co_await WithTimeout(runtime_.Host.Limits.Handshake, accepted.Client->Require(1));
    if (!spoke) co_return;
    const Metadata metadata{.Inbound = tag_, .Source = accepted.Peer, .Entry = accepted.Local};
    if (accepted.Client->Peek()[0] == socks5::kVersion) {
      co_await ServeSocks(std::move(accepted.Client), metadata, accepted.Local.Ip, runtime_);
    } else {
      co_await ServeHttp(std::move(accepted.Client), metadata, runtime_);
    }
  }

  std::string tag_;
  Listener listener_;
  Runtime& runtime_;
  TaskGroup tasks_;
};

}  // namespace

Result<std::unique_ptr<Inbound>> NewMixedInbound(const InboundOptions& options, Runtime& runtime) {
  const auto address = IP::Parse(options.Listen);
  if (!address || !std::in_range<uint16_t>(options.ListenPort)) return Fail("bad listen address");
  auto listener = Listener::Open({*address, static_cast<uint16_t>(options.ListenPort)});
  if (!listener) return Fail(listener.error());
  return std::make_unique<MixedInbound>(options.Tag, std::move(*listener), runtime);
}

}  // namespace fenwa::proxy
