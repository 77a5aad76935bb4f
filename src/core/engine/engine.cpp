#include "core/engine/engine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "core/corelog/log.h"
#include "core/enginetypes/names.h"
#include "core/enginetypes/types.h"
#include "core/tlshello/rotation.h"
#include "proxy/engine/instance.h"

namespace fenwa::engine {
namespace {

proxy::Options fixedPart(proxy::Options document) {
  document.Route.Mode.clear();
  for (proxy::OutboundOptions& outbound : document.Outbounds) outbound.Default.clear();
  return document;
}

proxy::HelloHook helloHook(tlshello::Rotation& rotation) {
  return [&rotation](ssl_st* connection, const proxy::TlsOptions& options) -> proxy::HelloReport {
    auto choice = rotation.Choose(options.Fingerprint);
    if (!choice.Hello->Apply(connection)) return {};
    return [&rotation, choice = std::move(choice)](bool gotThrough) { rotation.Report(choice, gotThrough); };
  };
}

// The engine's own limits, but for the buffers that the network's connections, and other users', may hold:
// fewer bytes when FENWA_SHARED_BUFFERS names fewer, so that a test reaches the bound with a few hundred
// connections. It never raises the bound.
proxy::Timeouts limits() {
  proxy::Timeouts limits;
  const char* named = std::getenv("FENWA_SHARED_BUFFERS");
  size_t bytes = 0;
  if (named && std::from_chars(named, named + std::strlen(named), bytes).ec == std::errc() && bytes > 0)
    limits.SharedBuffers = std::min(limits.SharedBuffers, bytes);
  return limits;
}

}  // namespace

TemporaryInstance::~TemporaryInstance() {
  if (instance_) instance_->Close();
}

std::optional<Outbound> TemporaryInstance::Outbound(std::string tag) const {
  return engine::Outbound::Find(instance_, std::move(tag));
}

Engine::Engine(Claim& claim, tlshello::Rotation& hello, corelog::Log& log, Clock& clock)
    : claim_(claim), hello_(hello), log_(log), clock_(clock), status_{.Since = UnixSeconds(clock.Now())} {}

Engine::~Engine() { Stop(); }

Result<> Engine::Start(proxy::Options document) {
  const std::lock_guard change(changeMutex_);
  if (const Engine* holder = nullptr;
      !claim_.holder_.compare_exchange_strong(holder, this) && holder != this) {
    return Fail(kBusy);
  }
  auto next = create(document);
  if (!next) return failStart("create service", next.error());

  const auto previous = instance();
  enter(kStarting);
  if (previous) previous->Close();
  if (auto started = (*next)->Start(); !started) {
    (*next)->Close();
    return failStart("start service", started.error());
  }
  mode_ = document.Route.Mode;
  fixed_ = fixedPart(std::move(document));
  enter(kRunning, std::move(*next));
  return {};
}

void Engine::Stop() {
  const std::lock_guard change(changeMutex_);
  const auto running = instance();
  if (!running) return;
  enter(kStopping);
  running->Close();
  fixed_ = {};
  claim_.holder_ = nullptr;
  enter(kStopped);
}

bool Engine::SwitchMode(proxy::Options document, const std::string& mode) {
  const std::lock_guard change(changeMutex_);
  const auto running = instance();
  if (!running || EqualFold(mode, mode_) || fixedPart(std::move(document)) != fixed_) return false;
  mode_ = mode;
  running->SetMode(mode);
  running->CloseConnections();
  return true;
}

Result<TemporaryInstance> Engine::Temporary(proxy::Options document) const {
  auto created = create(std::move(document));
  if (!created) return Fail("create service", created.error());
  if (auto started = (*created)->Start(); !started) return Fail("start service", started.error());
  return TemporaryInstance(std::move(*created));
}

Status Engine::Status() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

bool Engine::OtherActive() const {
  const Engine* holder = claim_.holder_;
  return holder && holder != this;
}

std::optional<Outbound> Engine::Outbound(std::string tag) const {
  return engine::Outbound::Find(instance(), std::move(tag));
}

proxy::Traffic Engine::Traffic() const {
  const auto running = instance();
  return running ? running->TotalTraffic() : proxy::Traffic();
}

proxy::ConnectionLists Engine::Connections() const {
  const auto running = instance();
  return running ? running->Connections() : proxy::ConnectionLists();
}

void Engine::CloseConnection(const std::string& id) const {
  const auto running = instance();
  if (!running) return;
  if (id.empty()) return running->CloseConnections();
  running->CloseConnection(Lower(id));
}

std::string Engine::DefaultInterface() const {
  const auto running = instance();
  return running ? running->DefaultInterface() : "";
}

Result<std::shared_ptr<proxy::Instance>> Engine::create(proxy::Options document) const {
  const auto write = [&log = log_](proxy::LogLevel level, const std::string& text) {
    log.WriteMessage(static_cast<corelog::Level>(level), text);
  };
  return proxy::Instance::Create(
      std::move(document), {.Log = write,
                            .Hello = helloHook(hello_),
                            .OutboundTypes = {{enginetypes::kDomainOutbound, enginetypes::NewDomainOutbound}},
                            .DnsTypes = {{enginetypes::kMatchTransport, enginetypes::NewMatchTransport}},
                            .Limits = limits()});
}

std::shared_ptr<proxy::Instance> Engine::instance() const {
  const std::lock_guard lock(mutex_);
  return instance_;
}

void Engine::enter(const char* state, std::shared_ptr<proxy::Instance> instance) {
  const std::lock_guard lock(mutex_);
  status_ = {.State = state, .Since = UnixSeconds(clock_.Now())};
  instance_ = std::move(instance);
}

Result<> Engine::failStart(std::string_view stage, Error error) {
  const auto failure = Fail(stage, std::move(error));
  const std::lock_guard lock(mutex_);
  if (!instance_) {
    claim_.holder_ = nullptr;
    status_ = {.State = kStopped, .Since = UnixSeconds(clock_.Now())};
  }
  status_.LastError = failure.error().Message;
  return failure;
}

}  // namespace fenwa::engine
