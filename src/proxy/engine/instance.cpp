/*
 * Carries calls from any thread over to the instance's loop, where the runtime is built, used and
 * destroyed. Short requests go through `Call`, which fills in a local of the waiting caller; dials
 * and URL tests are coroutines run by `Await`. The locals of most short requests start as the
 * answer for a closed instance, since a stopped loop does not run the function it is given.
 */
#include "proxy/engine/instance.h"

#include <fcntl.h>

#include <fmt/format.h>

#include "proxy/async/loop.h"
#include "proxy/engine/dispatcher.h"
#include "proxy/engine/runtime.h"
#include "proxy/engine/tracker.h"
#include "proxy/failures.h"
#include "proxy/outbound.h"
#include "proxy/outbound/url_test.h"
#include "proxy/router.h"
#include "proxy/transport/dialer.h"
#include "proxy/transport/socket.h"

namespace fenwa::proxy {
namespace {

std::unexpected<Error> noOutbound(std::string_view tag) { return Fail(fmt::format("no outbound {}", tag)); }

// The caller's end of a socket pair whose other end is relayed to `remote`.
Result<UniqueFd> bridge(StreamPtr remote, Dispatcher& dispatcher) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return SocketError();
  // Owned at once, so that the early return below leaves neither end open.
  UniqueFd ours(ends[0]);
  UniqueFd theirs(ends[1]);
  // Only our end is prepared for use on a loop. The caller's end gets no more than close-on-exec
  // and so keeps the blocking mode that a new socket pair has.
  PrepareSocket(ours.Get());
  ::fcntl(theirs.Get(), F_SETFD, FD_CLOEXEC);
  auto watched = Descriptor::Watch(std::move(ours));
  if (!watched) return Fail(watched.error());
  dispatcher.Bridge(NewSocketStream(std::move(*watched)), std::move(remote));
  return theirs;
}

}  // namespace

Instance::Instance(std::unique_ptr<Loop> loop) : loop_(std::move(loop)) {}

Instance::~Instance() { Close(); }

Result<std::unique_ptr<Instance>> Instance::Create(Options options, Environment environment) {
  auto loop = Loop::Start();
  if (!loop) return Fail(loop.error());
  std::unique_ptr<Instance> instance(new Instance(std::move(*loop)));
  Result<std::unique_ptr<Runtime>> runtime;
  instance->loop_->Call([&] { runtime = Runtime::Create(std::move(options), std::move(environment)); });
  // Dropping the instance here stops its loop again; `runtime_` is still null then, and resetting
  // it does nothing.
  if (!runtime) return Fail(runtime.error());
  instance->runtime_ = std::move(*runtime);
  return instance;
}

Result<> Instance::Start() {
  // Stays the answer when the loop no longer runs the call.
  Result<> started = Fail(std::string(failure::kClosed));
  loop_->Call([&] { started = runtime_->OpenInbounds(); });
  return started;
}

void Instance::Close() {
  // The runtime is reset in the function given to `Stop`, not left to the member's destructor,
  // which would run on the caller's thread. The destructor comes here again after an explicit
  // `Close`, so a second call must do no harm.
  loop_->Stop([this] { runtime_.reset(); });
}

bool Instance::HasOutbound(std::string_view tag) {
  bool found = false;
  loop_->Call([&] { found = runtime_->FindOutbound(tag) != nullptr; });
  return found;
}

bool Instance::Select(std::string_view selector, std::string_view member) {
  bool selected = false;
  loop_->Call([&] {
    Outbound* outbound = runtime_->FindOutbound(selector);
    // An unknown tag gives false without a call; whether the outbound can select at all is for its
    // own `Select` to say.
    selected = outbound && outbound->Select(member);
  });
  return selected;
}

std::optional<std::string> Instance::Current(std::string_view group) {
  std::optional<std::string> tag;
  loop_->Call([&] {
    Outbound* outbound = runtime_->FindOutbound(group);
    // Put into the caller's own string while still on the loop, where the outbound cannot change
    // meanwhile.
    if (outbound && outbound->Current()) tag = outbound->Current()->Tag();
  });
  return tag;
}

Result<UniqueFd> Instance::Dial(const Context& ctx, std::string_view outbound, const HostPort& destination) {
  const auto address = Address::From(destination.Host, destination.Port);
  if (!address) return Fail("bad destination");
  // The coroutine uses `address`, `outbound` and its own closure by reference, so they must
  // outlive it: this frame may not be left while it still runs.
  return loop_->Await<UniqueFd>(ctx, [&]() -> Task<Result<UniqueFd>> {
    Outbound* through = runtime_->FindOutbound(outbound);
    if (!through) co_return noOutbound(outbound);
    auto remote = co_await through->Dial(*address);
    if (!remote) co_return Fail(remote.error());
    co_return bridge(std::move(*remote), *runtime_->Dispatch);
  });
}

Result<uint16_t> Instance::UrlTest(const Context& ctx, std::string_view outbound, std::string_view url) {
  return loop_->Await<uint16_t>(ctx, [&]() -> Task<Result<uint16_t>> {
    Outbound* through = runtime_->FindOutbound(outbound);
    if (!through) co_return noOutbound(outbound);
    co_return co_await TestUrl(*through, url, *runtime_->Tls);
  });
}

void Instance::SetMode(std::string mode) {
  loop_->Call([&] { runtime_->Routes->SetMode(std::move(mode)); });
}

std::string Instance::DefaultInterface() {
  // The empty call only asks whether the loop still runs. The lookup needs nothing of the runtime
  // and is made on the caller's thread; without `proxy::` the name would mean this method.
  const bool running = loop_->Call([] {});
  return running ? proxy::DefaultInterface() : std::string();
}

Traffic Instance::TotalTraffic() {
  Traffic total;
  loop_->Call([&] { total = runtime_->Connections->Total(); });
  return total;
}

ConnectionLists Instance::Connections() {
  ConnectionLists lists;
  loop_->Call([&] { lists = runtime_->Connections->List(); });
  return lists;
}

void Instance::CloseConnection(std::string_view id) {
  loop_->Call([&] { runtime_->Connections->Close(id); });
}

void Instance::CloseConnections() {
  loop_->Call([&] { runtime_->Connections->CloseAll(); });
}

}  // namespace fenwa::proxy
