/*
 * Checks the options of an outbound that has a server, and builds the byte or packet channels that
 * the protocols run over. The check has to pass before a Node is made, since the constructor
 * dereferences the parsed address without looking. A stream is stacked in a fixed order, first the
 * raw connection, then TLS, then WebSocket or the HTTP header, and a protocol's codec goes on top.
 * The first layer that fails leaves its error in the stream, which skips the layers above it and
 * goes back to the caller.
 */
#include "proxy/outbound/node.h"

#include "base/encoding.h"
#include "base/text.h"
#include "proxy/engine/runtime.h"
#include "proxy/outbound/network_dial.h"
#include "proxy/transport/http_header.h"
#include "proxy/transport/tls.h"
#include "proxy/transport/websocket.h"

namespace fenwa::proxy {
namespace {

constexpr std::string_view kWebSocket = "ws";
constexpr std::string_view kHttpHeader = "http";

// The name for the Host field: that of the certificate, else the server's, with any unusual port.
std::string hostField(const Address& server, const TlsOptions& tls) {
  // The colon in the suffix makes the whole port count: with TLS, port 443 is dropped, but 8443
  // does not end in ":443" and stays.
  const std::string host = HostPort{tls.ServerName, server.Port}.String();
  return std::string(TrimSuffix(host, tls.Enabled ? ":443" : ":80"));
}

}  // namespace

Result<> Node::check(const OutboundOptions& options) {
  // The port's range is checked on its own, so From is given 0 and judges the host alone.
  if (options.ServerPort < 1 || options.ServerPort > UINT16_MAX || !Address::From(options.Server, 0)) {
    return Fail("bad server address");
  }
  if (options.Transport.Type.empty()) return {};
  if (options.Transport.Type != kWebSocket && options.Transport.Type != kHttpHeader)
    return Fail("unknown transport " + options.Transport.Type);
  if (!options.Tls.ServerName.empty() && !Address::From(options.Tls.ServerName, 0))
    return Fail("bad server name");
  if (options.Transport.Type == kHttpHeader) return CheckHttpHeaderOptions(options.Transport);
  return CheckWebSocketOptions(options.Transport);
}

Node::Node(const OutboundOptions& options, Runtime& runtime)
    : Outbound(options),
      runtime_(runtime),
      server_(*Address::From(options.Server, options.ServerPort)),
      tls_(options.Tls),
      transport_(options.Transport),
      detour_(options.Detour.empty() ? nullptr : runtime.FindOutbound(options.Detour)) {
  // The Host field is built from this name even when TLS is off, so it is filled in either way.
  if (tls_.ServerName.empty()) tls_.ServerName = server_.Host();
  // Offered HTTP/2, a server would take it, and the upgrade is HTTP/1.1.
  if (transport_.Type == kWebSocket || Type() == "http") tls_.Alpn = {"http/1.1"};
}

Task<Result<StreamPtr>> Node::connect() {
  auto reach = detour_ ? detour_->Dial(server_) : DialNetwork(runtime_, server_, Resolver::Purpose::Node);
  auto stream = co_await reach;
  if (stream && tls_.Enabled)
    stream = co_await runtime_.Tls->Handshake(std::move(*stream), tls_, runtime_.Host.Hello);
  if (stream && transport_.Type == kWebSocket) {
    stream = co_await OpenWebSocket(std::move(*stream), transport_, hostField(server_, tls_));
  }
  if (stream && transport_.Type == kHttpHeader) {
    // The codec sits above TLS, so with TLS on, its header travels encrypted.
    stream = NewCodedStream(std::move(*stream), NewHttpHeaderCodec(transport_, hostField(server_, tls_)));
  }
  co_return stream;
}

Task<Result<StreamPtr>> Node::connect(CodecPtr codec) {
  auto stream = co_await connect();
  if (!stream) co_return stream;
  co_return NewCodedStream(std::move(*stream), std::move(codec));
}

Task<Result<PacketConnPtr>> Node::connectFramed(CodecPtr codec, size_t maxDatagram) {
  auto stream = co_await connect();
  if (!stream) co_return Fail(stream.error());
  co_return NewCodedPackets(std::move(*stream), std::move(codec), maxDatagram);
}

Task<Result<PacketConnPtr>> Node::connectUdp(Address address) {
  if (detour_) return detour_->DialPackets(std::move(address));
  return DialNetworkPackets(runtime_, std::move(address), Resolver::Purpose::Node);
}

std::optional<std::string> ParseUuid(std::string_view text) {
  // Without its hyphens a 36-character id leaves 32 hex digits, which make 16 bytes; any other
  // length gives none.
  auto bytes = HexDecode(ReplaceAll(text, "-", ""));
  return bytes && bytes->size() == 16 ? bytes : std::nullopt;
}

}  // namespace fenwa::proxy
