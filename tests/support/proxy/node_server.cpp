/*
 * Turns a node's options into the command line or settings file of a server program, runs it as a
 * child process and waits until it can serve. The constructor first completes the options with
 * address, port and credentials, then builds the command from them, so that client and server
 * agree. Types that fenwa-peer serves keep their command for Restart; the others go to a program
 * made for the protocol or to v2ray. Failure to start is thrown along with the program's output.
 */
#include "support/proxy/node_server.h"

#include <signal.h>

#include <array>

#include <fmt/format.h>

#include "base/file.h"
#include "base/text.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::testing {
namespace {

using Command = std::vector<std::string>;
using proxy::OutboundOptions;

// The option --reuse-port is what lets Spread start further processes on the same port; -u relays
// UDP besides TCP.
Command shadowsocks(const OutboundOptions& node) {
  return {PeerProgram("ss-server"),
          "-s",
          node.Server,
          "-p",
          std::to_string(node.ServerPort),
          "-m",
          node.Method,
          "-k",
          node.Password,
          "-u",
          "--no-delay",
          "--reuse-port"};
}

Command microsocks(const OutboundOptions& node) {
  return {PeerProgram("microsocks"),
          "-i",
          node.Server,
          "-p",
          std::to_string(node.ServerPort),
          "-u",
          node.Username,
          "-P",
          node.Password};
}

Command tinyproxy(const OutboundOptions& node, const TempDir& folder) {
  const auto settings = fmt::format("Listen {}\nPort {}\nTimeout 600\nMaxClients 100\nBasicAuth {} {}\n",
                                    node.Server, node.ServerPort, node.Username, node.Password);
  // With -d it stays in the foreground, so the child process is the server itself and not a parent
  // that exits at once.
  return {PeerProgram("tinyproxy"), "-d", "-c", folder.Write("settings", settings)};
}

Command trojan(const OutboundOptions& node, const Certificate& certificate, const TempDir& folder) {
  // Doubled braces stand for single ones in the JSON. The values go in unescaped, so none may hold
  // a quote or a backslash. Trojan hands connections that fail its check to the remote address,
  // here port 1 of the node's own address.
  const auto settings = fmt::format(
      R"({{"run_type": "server", "local_addr": "{0}", "local_port": {1}, "remote_addr": "{0}", "remote_port": 1,
           "password": ["{2}"], "log_level": 3, "ssl": {{"cert": "{3}", "key": "{4}"}}}})",
      node.Server, node.ServerPort, node.Password, certificate.File(), certificate.KeyFile());
  return {PeerProgram("trojan"), "-c", folder.Write("settings.json", settings)};
}

// Each protocol reads the settings it knows.
Command v2ray(const OutboundOptions& node, const Certificate& certificate, const TempDir& folder) {
  // Its "http" network is HTTP/2; a request head in front of TCP is a header of plain TCP.
  const bool httpHeader = node.Transport.Type == "http";
  // One template serves all protocols, with the settings of each side by side. An empty transport
  // gives network "tcp" with header "none"; "http" gives "tcp" with header "http"; "ws" gives
  // network "ws" with header "none". The path goes into both the WebSocket and the header
  // settings, and the chosen network decides which counts.
  const auto settings = fmt::format(
      R"({{"log": {{"loglevel": "warning", "access": "none"}},
           "outbounds": [{{"protocol": "freedom", "settings": {{"domainStrategy": "UseIPv4"}}}}],
           "dns": {{"hosts": {{"localhost": "127.0.0.1"}}}},
           "inbounds": [{{
             "listen": "{0}", "port": {1}, "protocol": "{2}",
             "settings": {{"clients": [{{"id": "{3}", "password": "{5}"}}], "decryption": "none", "udp": true,
                           "auth": "password", "accounts": [{{"user": "{4}", "pass": "{5}"}}],
                           "method": "{6}", "password": "{5}"}},
             "streamSettings": {{
               "network": "{7}", "wsSettings": {{"path": "{8}"}}, "security": "{9}",
               "tcpSettings": {{"header": {{"type": "{12}", "request": {{"path": ["{8}"]}}}}}},
               "tlsSettings": {{"certificates": [{{"certificateFile": "{10}", "keyFile": "{11}"}}]}}}}}}]}})",
      node.Server, node.ServerPort, node.Type, node.Uuid, node.Username, node.Password, node.Method,
      node.Transport.Type.empty() || httpHeader ? "tcp" : node.Transport.Type, node.Transport.Path,
      node.Tls.Enabled ? "tls" : "none", certificate.File(), certificate.KeyFile(),
      httpHeader ? "http" : "none");
  return {PeerProgram("v2ray"), "-config", folder.Write("settings.json", settings)};
}

// In the order of NodeServer::Fault.
constexpr std::array kFaultNames{"", "reject", "reset", "stall", "mute", "forge", "flood", "dissociate"};

Command fenwaPeer(const OutboundOptions& node, const Certificate& certificate, NodeServer::Fault fault,
                  const NodeServer::Limits& limits) {
  auto listen = fmt::format("{}:{}", node.Server, node.ServerPort);
  for (size_t i = 1; i < node.Hysteria2.Ports.size(); ++i) listen += "," + node.Hysteria2.Ports[i];
  Command command{PeerProgram("fenwa-peer"),
                  "-protocol",
                  node.Type,
                  "-listen",
                  listen,
                  "-cert",
                  certificate.File(),
                  "-key",
                  certificate.KeyFile(),
                  "-password",
                  node.Password,
                  "-uuid",
                  node.Uuid,
                  "-max-streams",
                  std::to_string(limits.Streams),
                  "-idle-timeout",
                  fmt::format("{}ms", limits.Idle.count()),
                  "-dial-timeout",
                  fmt::format("{}ms", limits.Dial.count())};
  if (!node.Hysteria2.ObfsPassword.empty())
    command.insert(command.end(), {"-obfs-password", node.Hysteria2.ObfsPassword});
  // The enum's value is the index into the names, so a new fault needs its name at the same place.
  // None passes no option at all.
  if (fault != NodeServer::Fault::None)
    command.insert(command.end(), {"-fault", kFaultNames[static_cast<size_t>(fault)]});
  return command;
}

bool ourOwn(const OutboundOptions& node) {
  return node.Type == "hysteria2" || node.Type == "tuic" || node.Type == "anytls";
}

// The programs made for one protocol are used only without a transport, and those for SOCKS and
// HTTP only without TLS. So "socks" goes to microsocks, but "socks" with TLS falls through to
// v2ray, as does everything when general is set.
Command serverFor(const OutboundOptions& node, const Certificate& certificate, const TempDir& folder,
                  bool general) {
  if (!general && node.Transport.Type.empty()) {
    if (node.Type == "trojan") return trojan(node, certificate, folder);
    if (node.Type == "shadowsocks") return shadowsocks(node);
    if (node.Type == "socks" && !node.Tls.Enabled) return microsocks(node);
    if (node.Type == "http" && !node.Tls.Enabled) return tinyproxy(node, folder);
  }
  return v2ray(node, certificate, folder);
}

}  // namespace

Certificate::Certificate(Age age) {
  const auto request = folder_ / "request.pem";
  RunToEnd({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-subj", "/CN=node", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", KeyFile(),
            "-out", request});
  RunToEnd({"openssl", "x509", "-req", "-in", request, "-key", KeyFile(), "-copy_extensions", "copy", "-days",
            age == Age::Valid ? "30" : "-1", "-out", File()});
}

std::string Certificate::Pem() const { return Must(ReadFile(File())); }

std::string Certificate::Sha256() const {
  const std::string printed =
      RunToEnd({"openssl", "x509", "-in", File(), "-noout", "-fingerprint", "-sha256"});
  // Openssl prints a label, an equals sign and the digest with a line end; only the digest is
  // kept.
  return std::string(Trim(printed.substr(printed.find('=') + 1)));
}

NodeServer::NodeServer(OutboundOptions node, const Certificate& certificate, bool general)
    : NodeServer(std::move(node), certificate, general, Fault::None, {}) {}

NodeServer::NodeServer(OutboundOptions node, const Certificate& certificate, Fault fault, Limits limits)
    : NodeServer(std::move(node), certificate, false, fault, limits) {}

NodeServer::NodeServer(OutboundOptions node, const Certificate& certificate, Limits limits)
    : NodeServer(std::move(node), certificate, false, Fault::None, limits) {}

// The public constructors all end here. Server, port and credentials are overwritten whatever the
// caller gave, while a tag is kept if there is one. The limits reach fenwa-peer only.
NodeServer::NodeServer(OutboundOptions node, const Certificate& certificate, bool general, Fault fault,
                       Limits limits)
    : node_(std::move(node)) {
  if (node_.Tag.empty()) node_.Tag = "node";
  node_.Server = "127.0.0.1";
  node_.ServerPort = FreePort();
  node_.Username = "user";
  node_.Password = "open-sesame";
  node_.Uuid = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  if (!ourOwn(node_)) {
    if (fault != Fault::None) throw std::invalid_argument("only fenwa-peer's servers misbehave");
    process_.emplace(serverFor(node_, certificate, folder_, general));
    AwaitListening(*process_, node_.ServerPort);
    return;
  }
  node_.Tls.Enabled = true;
  // Matches the DNS name in the certificate; the address alone would match its IP entry.
  node_.Tls.ServerName = "localhost";
  if (!node_.Hysteria2.Ports.empty()) {
    // The ports are written back before the command is built, so the server listens on just those
    // that Node() reports to the client.
    node_.Hysteria2.Ports[0] = std::to_string(node_.ServerPort);
    for (size_t i = 1; i < node_.Hysteria2.Ports.size(); ++i)
      node_.Hysteria2.Ports[i] = std::to_string(FreePort());
  }
  if (node_.Hysteria2.Obfs == "salamander" && node_.Hysteria2.ObfsPassword.empty()) {
    node_.Hysteria2.ObfsPassword = "salamander-key";
  }
  // Kept as a member so that Restart can run the same command, with the same ports and keys.
  peer_ = fenwaPeer(node_, certificate, fault, limits);
  startPeer();
}

// The wait also ends when the process dies, so a bad start is reported at once instead of after
// the whole time limit. The second check of Running then tells a death from success.
void NodeServer::startPeer() {
  process_.emplace(peer_);
  // Its QUIC servers take no TCP connection to probe, so it says when every port is open.
  if (!Eventually([&] { return process_->Output().contains("listening on") || !process_->Running(); }) ||
      !process_->Running()) {
    throw std::runtime_error("fenwa-peer did not start: " + process_->Output());
  }
}

// Signals the first process only; those that Spread added run on.
void NodeServer::Pause(bool paused) const { ::kill(process_->Pid(), paused ? SIGSTOP : SIGCONT); }

void NodeServer::Restart() {
  if (peer_.empty()) throw std::invalid_argument("only fenwa-peer's servers restart");
  // SIGKILL leaves the server no chance to say goodbye to its clients, and it ends a paused
  // process too.
  process_->Signal(SIGKILL);
  // The old process must be gone before the new one starts, or its ports could still be taken.
  process_->Wait();
  process_.reset();
  startPeer();
}

// The count includes the first process: Spread(4) on a new server adds three, and Spread(2) after
// that adds none.
void NodeServer::Spread(int processes) {
  if (node_.Type != "shadowsocks") throw std::invalid_argument("only ss-server shares a port");
  while (static_cast<int>(more_.size()) + 1 < processes) {
    // The check below looks for the process's number among the owners of listening sockets. The
    // comma in the pattern ends the number, so that 412 does not match 4127.
    ChildProcess& added = more_.emplace_back(shadowsocks(node_));
    // It listens as soon as it runs, and the port says nothing of which process listens.
    if (!Eventually([&] { return RunToEnd({"ss", "-Hltnp"}).contains(fmt::format("pid={},", added.Pid())); }))
      throw std::runtime_error("a server did not start: " + added.Output());
  }
}

// The probe is a real connection, closed at once, so the program sees one client that sends
// nothing. As with fenwa-peer, an early exit ends the wait.
void AwaitListening(ChildProcess& program, uint16_t port) {
  if (!Eventually([&] { return Listening(port) || !program.Running(); }) || !program.Running()) {
    throw std::runtime_error("a server did not start: " + program.Output());
  }
}

}  // namespace fenwa::testing
