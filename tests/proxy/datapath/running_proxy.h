#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "base/text.h"
#include "proxy/engine/instance.h"
#include "support/expect.h"
#include "support/network.h"
#include "support/proxy/sockets.h"

namespace fenwa::proxy {

using namespace fenwa::testing;

inline const OutboundOptions kDirect = {.Type = "direct", .Tag = "direct"};

// A document that sends everything through the first of the outbounds.
inline Options Through(std::vector<OutboundOptions> outbounds = {kDirect},
                       std::vector<std::string> roots = {}) {
  Options options{.Outbounds = std::move(outbounds), .ExtraRoots = std::move(roots)};
  options.Route.Final = options.Outbounds.front().Tag;
  return options;
}

inline Context Patiently() { return Context().WithTimeout(30s); }

// Where an instance relays the connections that rest on plain sockets: on the loops of its pool in turn, as
// a busy one does, or on its own loop, as one does that has time.
enum class RelayLoops { Pool, Own };

inline void PrintTo(RelayLoops loops, std::ostream* out) {
  *out << (loops == RelayLoops::Pool ? "relays on the pool's loops" : "relays on the instance's loop");
}

inline std::string NameOf(const ::testing::TestParamInfo<RelayLoops>& loops) {
  return loops.param == RelayLoops::Pool ? "OnThePool" : "OnItsOwnLoop";
}

// A started instance with a mixed port, and the errors and warnings that it has logged.
class RunningProxy {
 public:
  explicit RunningProxy(Options options = Through(), Environment environment = {},
                        RelayLoops relays = RelayLoops::Pool) {
    options.Inbounds.push_back(
        {.Type = "mixed", .Tag = "mixed-in", .Listen = "127.0.0.1", .ListenPort = port_});
    environment.Log = [this](LogLevel level, const std::string& text) {
      const std::lock_guard lock(mutex_);
      if (level == LogLevel::Error) errors_ += text + "\n";
      if (level == LogLevel::Warning) warnings_ += text + "\n";
    };
    environment.Limits.BusyTurnNotices = relays == RelayLoops::Pool ? 0 : SIZE_MAX;
    instance_ = Must(Instance::Create(std::move(options), std::move(environment)));
    Must(instance_->Start());
  }

  Instance* operator->() { return instance_.get(); }
  uint16_t Port() const { return port_; }
  Socket Connect(uint16_t port, std::string_view host = "localhost") const {
    return ViaSocks(port_, host, port);
  }

  std::string Errors() {
    const std::lock_guard lock(mutex_);
    return errors_;
  }

  std::string Warnings() {
    const std::lock_guard lock(mutex_);
    return warnings_;
  }

  ::testing::AssertionResult Logs(std::string_view text) {
    if (Eventually([&] { return Errors().contains(text); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the log has: " << Errors();
  }

  [[nodiscard]] bool BecomesIdle() {
    return Eventually([&] { return instance_->Connections().Open.empty(); });
  }

 private:
  uint16_t port_ = FreePort();
  std::mutex mutex_;
  std::string errors_;
  std::string warnings_;
  std::unique_ptr<Instance> instance_;
};

// Lowers the soft limit on the process's descriptors for as long as it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const rlimit lowered{limit, saved_.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// A handler for a probe page.
inline void AnswerNoContent(Socket& client) {
  client.ReceiveThrough("\r\n\r\n");
  client.Send("HTTP/1.1 204 No Content\r\n\r\n");
}

inline std::string UrlOf(const TcpServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
}

}  // namespace fenwa::proxy
