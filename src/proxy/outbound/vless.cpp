#include "proxy/outbound/vless.h"

#include "proxy/bytes/wire.h"
#include "proxy/failures.h"
#include "proxy/outbound/node.h"

namespace fenwa::proxy {
namespace {

constexpr char kVersion = 0;
constexpr char kNoAddons = 0;
constexpr char kTcp = 1;
constexpr char kUdp = 2;

class VlessCodec final : public Codec {
 public:
  VlessCodec(std::string_view id, Network network, const Address& destination)
      : datagrams_(network == Network::Udp),
        request_(kVersion + std::string(id) + kNoAddons + (datagrams_ ? kUdp : kTcp) +
                 PortFirstAddress(destination)) {}

  void Encode(std::string_view payload, Buffer& wire) override {
    wire.Append(std::exchange(request_, {}));
    if (datagrams_ && !payload.empty()) wire.Append(Number(payload.size(), 2));
    wire.Append(payload);
  }

  Result<size_t> Decode(std::string_view wire, Buffer& payload) override {
    if (!answered_) return decodeResponse(wire);
    if (!datagrams_) {
      payload.Append(wire);
      return wire.size();
    }
    if (wire.size() < 2) return 0;
    const size_t length = ReadNumber(wire, 2);
    if (wire.size() < 2 + length) return 0;
    payload.Append(wire.substr(2, length));
    return 2 + length;
  }

  bool Transparent() const override { return answered_ && !datagrams_; }

 private:
  // The version, and add-ons that mean nothing to us.
  Result<size_t> decodeResponse(std::string_view wire) {
    if (!wire.empty() && wire[0] != kVersion) return Fail(std::string(failure::kForged));
    if (wire.size() < 2 || wire.size() < 2u + ByteAt(wire, 1)) return 0;
    answered_ = true;
    return 2 + ByteAt(wire, 1);
  }

  bool datagrams_;
  std::string request_;  // Until it is sent.
  bool answered_ = false;
};

class Vless final : public Node {
 public:
  Vless(const OutboundOptions& options, Runtime& runtime, std::string id)
      : Node(options, runtime), id_(std::move(id)) {}

  Task<Result<StreamPtr>> Dial(Address destination) override {
    return connect(NewVlessCodec(id_, Network::Tcp, destination));
  }
  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    return connectFramed(NewVlessCodec(id_, Network::Udp, destination), UINT16_MAX);
  }

 private:
  std::string id_;
};

}  // namespace

CodecPtr NewVlessCodec(std::string_view id, Network network, const Address& destination) {
  return std::make_unique<VlessCodec>(id, network, destination);
}

MadeOutbound NewVless(const OutboundOptions& options, Runtime& runtime) {
  auto id = ParseUuid(options.Uuid);
  if (!id) return Fail("bad user id");
  return Node::Make<Vless>(options, runtime, std::move(*id));
}

}  // namespace fenwa::proxy
