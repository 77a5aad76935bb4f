#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "fuzz/support/target.h"
#include "proxy/async/loop.h"
#include "proxy/engine/runtime.h"
#include "proxy/outbound.h"

namespace fenwa::fuzz {

// What a peer sends, whatever it is told, and how much of it arrives at a time.
struct Script {
  std::string_view Bytes;
  size_t Piece = SIZE_MAX;
};

class ScriptedStream final : public proxy::Stream {
 public:
  explicit ScriptedStream(Script script) : script_(script) {}

  proxy::Task<Result<>> Write(std::string_view) override { co_return {}; }
  proxy::Task<Result<>> CloseWrite() override { co_return {}; }

 private:
  proxy::Task<Result<proxy::Buffer>> receive(size_t) override {
    const std::string_view piece = script_.Bytes.substr(0, script_.Piece);
    script_.Bytes.remove_prefix(piece.size());
    co_return piece.empty() ? proxy::Buffer() : proxy::Buffer(piece);
  }

  Script script_;
};

// The parts of a proxy that never reaches the network: every route and every node leads to a scripted server.
class ScriptedProxy {
 public:
  explicit ScriptedProxy(std::vector<proxy::OutboundOptions> nodes = {})
      : loop_(proxy::Loop::Start().value()) {
    proxy::Options options{.Outbounds = std::move(nodes), .Route = {.Final = kServer}};
    for (proxy::OutboundOptions& node : options.Outbounds) node.Detour = kServer;
    options.Outbounds.push_back({.Type = kServer, .Tag = kServer});
    proxy::Environment host;
    host.OutboundTypes[kServer] = [this](const proxy::OutboundOptions& own, proxy::Runtime&) {
      return std::make_unique<Server>(own, script_);
    };
    loop_->Call([&] { runtime_ = proxy::Runtime::Create(options, host).value(); });
  }

  ~ScriptedProxy() {
    loop_->Stop([this] { runtime_.reset(); });
  }

  // Waits for the task, whose every connection is answered with `server`.
  template <class T>
  Result<T> Run(Script server, const std::function<proxy::Task<Result<T>>(proxy::Runtime&)>& start) {
    script_ = server;
    return loop_->Await<T>(Context(), [&] { return start(*runtime_); });
  }

 private:
  static constexpr char kServer[] = "scripted";

  class Server final : public proxy::Outbound {
   public:
    Server(const proxy::OutboundOptions& options, const Script& script)
        : Outbound(options), script_(script) {}

    proxy::Task<Result<proxy::StreamPtr>> Dial(proxy::Address) override {
      co_return std::make_unique<ScriptedStream>(script_);
    }
    proxy::Task<Result<proxy::PacketConnPtr>> DialPackets(proxy::Address) override {
      co_return Fail("no UDP");
    }

   private:
    const Script& script_;
  };

  Script script_;
  std::unique_ptr<proxy::Loop> loop_;
  std::unique_ptr<proxy::Runtime> runtime_;
};

}  // namespace fenwa::fuzz
