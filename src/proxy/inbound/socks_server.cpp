#include "proxy/inbound/socks_server.h"

#include "proxy/async/race.h"
#include "proxy/bytes/socks5.h"
#include "proxy/bytes/wire.h"
#include "proxy/engine/dispatcher.h"
#include "proxy/engine/runtime.h"
#include "proxy/inbound/udp_flows.h"
#include "proxy/transport/socket.h"

namespace fenwa::proxy {
namespace {

using namespace std::string_view_literals;

constexpr Replies kReplies = {.Accepted = "\5\0\0\1\0\0\0\0\0\0"sv,
                              .Blocked = "\5\2\0\1\0\0\0\0\0\0"sv,  // Not allowed by the rules.
                              .Failed = "\5\4\0\1\0\0\0\0\0\0"sv};  // Host unreachable.
constexpr std::string_view kUnknownCommand = "\5\7\0\1\0\0\0\0\0\0"sv;
constexpr std::string_view kGeneralFailure = "\5\1\0\1\0\0\0\0\0\0"sv;

Task<Result<socks5::Message>> handshake(Stream& client) {
  auto step = co_await client.Require(2);
  if (!step) co_return Fail(step.error());
  const size_t methods = ByteAt(client.Peek(), 1);
  step = co_await client.Require(2 + methods);
  if (!step) co_return Fail(step.error());
  const bool open = client.Peek().substr(2, methods).contains(socks5::kNoAuthentication);
  client.Skip(2 + methods);

  const std::string choice = {socks5::kVersion,
                              open ? socks5::kNoAuthentication : socks5::kNoAcceptableMethod};
  step = co_await client.Write(choice);
  if (!step) co_return Fail(step.error());
  if (!open) co_return Fail("no acceptable method");
  co_return co_await socks5::ReadMessage(client);
}

Task<> receive(UdpSocket& socket, IP client, UdpFlows& flows) {
  for (;;) {
    const auto datagram = co_await socket.Receive();
    if (!datagram) co_return;
    if (datagram->From.Ip != client) continue;
    std::string_view payload = datagram->Payload.View();
    if (const auto destination = socks5::UnwrapDatagram(payload))
      flows.Deliver(datagram->From, *destination, payload);
  }
}

Task<> associate(Stream& client, const Metadata& origin, IP local, Runtime& runtime) {
  auto socket = UdpSocket::Bind({local, 0});
  std::string reply(kReplies.Failed);
  if (socket) reply = socks5::Message{socks5::kSucceeded, Address::From(socket->Local())}.String();
  if (const auto told = co_await client.Write(reply); !told || !socket) co_return;

  UdpFlows flows(
      runtime, origin.Inbound,
      [&](const Endpoint& to, const Address& from, std::string_view payload) {
        socket->Send(to, socks5::WrapDatagram(from, payload).View());
      },
      socket->Local());
  co_await Race(receive(*socket, origin.Source.Ip, flows), client.Drain());
}

Metadata headedFor(const Metadata& origin, Address destination) {
  Metadata metadata = origin;
  metadata.Destination = std::move(destination);
  return metadata;
}

Task<> serveOthers(Stream& client, char command, const Metadata& origin, IP local, Runtime& runtime) {
  if (command == socks5::kUdpAssociate) co_return co_await associate(client, origin, local, runtime);
  (void)co_await client.Write(kUnknownCommand);
}

}  // namespace

// A connection is carried in this frame for as long as it lasts, so the other commands have theirs.
Task<> ServeSocks(StreamPtr client, const Metadata& origin, IP local, Runtime& runtime,
                  const Placement* placed) {
  auto request = co_await WithTimeout(runtime.Host.Limits.Handshake, handshake(*client));
  if (!request) {
    // A host that is no name is refused before anything is dialled, and nothing of it is kept.
    if (request.error().Kind == socks5::kBadHost) (void)co_await client->Write(kGeneralFailure);
    co_return;
  }
  if (request->Code != socks5::kConnect)
    co_return co_await serveOthers(*client, request->Code, origin, local, runtime);
  co_await runtime.Dispatch->Serve(std::move(client), headedFor(origin, std::move(request->Target)), kReplies,
                                   placed);
}

}  // namespace fenwa::proxy
