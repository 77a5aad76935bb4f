/*
 * Reaches destinations through a SOCKS5 server, over streams from Node. Each dial opens a
 * connection of its own and goes through greeting, optional password and request, strictly in
 * turn, as each answer decides the next message. A TCP dial then hands over that same stream,
 * while a UDP dial keeps it as the control connection and sends wrapped datagrams to the relay
 * address that the server answered with. When the control connection ends, so does receiving.
 */
#include <fmt/format.h>

#include "proxy/async/race.h"
#include "proxy/bytes/socks5.h"
#include "proxy/bytes/wire.h"
#include "proxy/failures.h"
#include "proxy/outbound/node.h"

namespace fenwa::proxy {
namespace {

constexpr char kPasswordVersion = 1;  // RFC 1929

// The server keeps the association for as long as the control connection lasts.
class SocksPackets final : public PacketConn {
 public:
  SocksPackets(StreamPtr control, PacketConnPtr relay, Address destination)
      : control_(std::move(control)), relay_(std::move(relay)), destination_(std::move(destination)) {}

  // The first to finish decides: a datagram that arrives, or the end of the control connection,
  // without which a reader could wait forever on a relay that is gone.
  Task<Result<Buffer>> Receive() override { return Race(unwrap(), ended()); }

  Task<Result<>> Send(std::string_view datagram) override {
    const Buffer wrapped = socks5::WrapDatagram(destination_, datagram);
    co_return co_await relay_->Send(wrapped.View());
  }

 private:
  Task<Result<Buffer>> unwrap() {
    for (;;) {
      auto datagram = co_await relay_->Receive();
      if (!datagram) co_return datagram;
      std::string_view payload = datagram->View();
      // What does not unwrap is dropped, and the wait goes on.
      if (!socks5::UnwrapDatagram(payload)) continue;
      // Unwrapping narrows the view to the payload, so the difference in size is the header to cut
      // from the front: with an IPv4 address, 110 bytes hold a payload of 100, and 10 are
      // consumed.
      datagram->Consume(datagram->Size() - payload.size());
      co_return datagram;
    }
  }

  Task<Result<Buffer>> ended() {
    co_await control_->Drain();
    co_return Fail(std::string(failure::kEof));
  }

  StreamPtr control_;
  PacketConnPtr relay_;
  Address destination_;
};

// Sends a message and takes the second byte of its two-byte answer.
Task<Result<char>> ask(Stream& stream, const std::string& message) {
  auto step = co_await stream.Write(message);
  if (step) step = co_await stream.Require(2);
  if (!step) co_return Fail(step.error());
  // The answer is copied out before Skip lets go of the two bytes. Whatever follows them stays in
  // the stream for the next reader.
  const char answer = stream.Peek()[1];
  stream.Skip(2);
  co_return answer;
}

class Socks final : public Node {
 public:
  Socks(const OutboundOptions& options, Runtime& runtime) : Node(options, runtime) {
    if (options.Username.empty() && options.Password.empty()) return;
    // The whole password message is built once, for every dial to send as it is: the user "ann"
    // with the password "pw" gives 1, 3, "ann", 2, "pw". Each length has one byte, which holds
    // because NewSocks refuses longer values.
    credentials_ = kPasswordVersion + Number(options.Username.size(), 1) + options.Username +
                   Number(options.Password.size(), 1) + options.Password;
  }

  Task<Result<StreamPtr>> Dial(Address destination) override {
    auto stream = co_await connect();
    if (!stream) co_return stream;
    const auto bound = co_await request(**stream, socks5::kConnect, destination);
    if (!bound) co_return Fail(bound.error());
    co_return stream;
  }

  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    auto control = co_await connect();
    if (!control) co_return Fail(control.error());
    // The client's own UDP address is not known yet, so the request names none.
    const Address anywhere;
    auto bound = co_await request(**control, socks5::kUdpAssociate, anywhere);
    if (!bound) co_return Fail(bound.error());
    // From the server's point of view either means "where you found me".
    if (!bound->IsName() && (bound->Ip.IsUnspecified() || bound->Ip.IsLoopback())) {
      *bound = {server().Name, server().Ip, bound->Port};
    }
    auto relay = co_await connectUdp(*bound);
    if (!relay) co_return relay;
    // The control stream moves into the result along with the relay, since dropping it here would
    // end the association.
    co_return std::make_unique<SocksPackets>(std::move(*control), std::move(*relay), std::move(destination));
  }

 private:
  Task<Result<socks5::Message>> handshake(Stream& stream, char command, const Address& address) {
    // Doing without authentication is offered in any case, and the password only when there are
    // credentials. The greeting is then 5, 2, 0, 2 in bytes, or 5, 1, 0 without them.
    std::string methods(1, socks5::kNoAuthentication);
    if (!credentials_.empty()) methods += socks5::kPassword;
    const std::string greeting = socks5::kVersion + Number(methods.size(), 1) + methods;
    const auto method = co_await ask(stream, greeting);
    if (!method) co_return Fail(method.error());
    // This also catches the server's answer 255, that no method suits it, as that value is not
    // among those offered.
    if (!methods.contains(*method)) co_return Fail("no acceptable authentication method");
    if (*method == socks5::kPassword) {
      const auto status = co_await ask(stream, credentials_);
      if (!status) co_return Fail(status.error());
      if (*status != socks5::kSucceeded) co_return Fail("wrong user name or password");
    }
    const std::string message = socks5::Message{command, address}.String();
    if (const auto sent = co_await stream.Write(message); !sent) co_return Fail(sent.error());
    co_return co_await socks5::ReadMessage(stream);
  }

  // Answers the address that the server has bound.
  Task<Result<Address>> request(Stream& stream, char command, const Address& address) {
    const auto reply = co_await handshake(stream, command, address);
    // A failure on the way to the reply is told apart here from a reply that refuses, which
    // carries the server's code instead.
    if (!reply) co_return Fail(fmt::format("socks{}{}", failure::kHandshake, reply.error().Message));
    if (reply->Code == socks5::kSucceeded) co_return reply->Target;
    // The cast makes the code print as a number rather than as a character.
    co_return Fail(fmt::format("{}{}", failure::kSocksRefused, static_cast<uint8_t>(reply->Code)));
  }

  std::string credentials_;  // As they are sent; empty when there are none.
};

}  // namespace

MadeOutbound NewSocks(const OutboundOptions& options, Runtime& runtime) {
  // Each length is sent in a single byte, so 255 is the most that either may have.
  if (std::max(options.Username.size(), options.Password.size()) > UINT8_MAX) {
    return Fail("user name or password too long");
  }
  return Node::Make<Socks>(options, runtime);
}

}  // namespace fenwa::proxy
