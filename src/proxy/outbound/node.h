#pragma once

#include <optional>
#include <string>

#include "proxy/outbound.h"
#include "proxy/outbound/types.h"
#include "proxy/transport/codec.h"

namespace fenwa::proxy {

// An outbound with a server, which it reaches through its detour or the network, and then TLS and WebSocket
// as its options say.
class Node : public Outbound {
 public:
  // Makes a `T` when the options describe a server that could be reached.
  template <class T, class... Extra>
  static MadeOutbound Make(const OutboundOptions& options, Runtime& runtime, Extra... extra) {
    if (const auto sound = check(options); !sound) return Fail(sound.error());
    return std::make_unique<T>(options, runtime, std::move(extra)...);
  }

  Outbound* Detour() override { return detour_; }

 protected:
  Node(const OutboundOptions& options, Runtime& runtime);

  const Address& server() const { return server_; }
  Task<Result<StreamPtr>> connect();
  // The same with a protocol's framing on top, for bytes or for datagrams.
  Task<Result<StreamPtr>> connect(CodecPtr codec);
  Task<Result<PacketConnPtr>> connectFramed(CodecPtr codec, size_t maxDatagram);
  // Plain UDP to an address of the server's.
  Task<Result<PacketConnPtr>> connectUdp(Address address);

 private:
  static Result<> check(const OutboundOptions& options);

  Runtime& runtime_;
  Address server_;
  TlsOptions tls_;
  TransportOptions transport_;
  Outbound* detour_;
};

// The 16 bytes of a user's id.
std::optional<std::string> ParseUuid(std::string_view text);

}  // namespace fenwa::proxy
