/*
 * Speaks the Trojan protocol over a Node's stream: a request with the password's hash and the
 * destination goes out ahead of the first payload, and no answer to it is awaited. After that, TCP
 * bytes pass unchanged both ways, while each datagram is framed with an address and a length, so
 * that UDP too runs over the one stream.
 */
#include "proxy/outbound/trojan.h"

#include "base/encoding.h"
#include "proxy/bytes/cipher.h"
#include "proxy/bytes/socks5.h"
#include "proxy/bytes/wire.h"
#include "proxy/failures.h"
#include "proxy/outbound/node.h"

namespace fenwa::proxy {
namespace {

constexpr const char* kLineEnd = "\r\n";

class TrojanCodec final : public Codec {
 public:
  // The request is 56 hex digits of the hash, a line end, the command byte, the address and
  // another line end. It is built from datagrams_ and destination_, which therefore have to be
  // declared before it.
  TrojanCodec(std::string_view password, Network network, const Address& destination)
      : datagrams_(network == Network::Udp),
        destination_(SocksAddress(destination)),
        request_(HexEncode(Digest(Hash::Sha224, password)) + kLineEnd +
                 (datagrams_ ? socks5::kUdpAssociate : socks5::kConnect) + destination_ + kLineEnd) {}

  void Encode(std::string_view payload, Buffer& wire) override {
    // The exchange leaves the request empty, so later calls add nothing here. An empty payload
    // still sends the request, but no datagram frame.
    wire.Append(std::exchange(request_, {}));
    if (datagrams_ && !payload.empty()) {
      wire.Append(destination_);
      wire.Append(Number(payload.size(), 2) + kLineEnd);
    }
    wire.Append(payload);
  }

  Result<size_t> Decode(std::string_view wire, Buffer& payload) override {
    if (datagrams_) return decodeDatagram(wire, payload);
    payload.Append(wire);
    return wire.size();
  }

  bool Transparent() const override { return !datagrams_; }

 private:
  static Result<size_t> decodeDatagram(std::string_view wire, Buffer& payload) {
    const auto source = SocksAddressSize(wire);
    if (!source) return Fail(std::string(failure::kForged));
    // An address that is still incomplete, or one without the 4 bytes of length and line end after
    // it, consumes nothing and waits for more.
    if (!*source || wire.size() < **source + 4) return 0;
    const std::string_view rest = wire.substr(**source);
    if (rest.substr(2, 2) != kLineEnd) return Fail(std::string(failure::kForged));
    const size_t length = ReadNumber(rest, 2);
    if (rest.size() < 4 + length) return 0;
    payload.Append(rest.substr(4, length));
    // A frame is consumed whole or not at all: an IPv4 source of 7 bytes and a payload of 100 make
    // 111.
    return **source + 4 + length;
  }

  bool datagrams_;
  std::string destination_;
  std::string request_;  // Until it is sent.
};

class Trojan final : public Node {
 public:
  Trojan(const OutboundOptions& options, Runtime& runtime)
      : Node(options, runtime), password_(options.Password) {}

  Task<Result<StreamPtr>> Dial(Address destination) override {
    return connect(NewTrojanCodec(password_, Network::Tcp, destination));
  }
  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    // The frame's length field has two bytes, so no datagram can be longer than this.
    return connectFramed(NewTrojanCodec(password_, Network::Udp, destination), UINT16_MAX);
  }

 private:
  std::string password_;
};

}  // namespace

CodecPtr NewTrojanCodec(std::string_view password, Network network, const Address& destination) {
  return std::make_unique<TrojanCodec>(password, network, destination);
}

MadeOutbound NewTrojan(const OutboundOptions& options, Runtime& runtime) {
  return Node::Make<Trojan>(options, runtime);
}

}  // namespace fenwa::proxy
