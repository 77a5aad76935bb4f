/*
 * Runs the clients under measurement as child processes on local ports. The constructors return
 * only once the child listens, so its start-up stays out of the figures. Our own client is this
 * very program, started again with "proxy" and a file of options, which leads to RunProxy; the
 * others are independent programs.
 */
#include "proxy/client.h"

#include <fmt/format.h>

#include "base/file.h"
#include "base/json.h"
#include "base/text.h"
#include "proxy/engine/instance.h"
#include "support/expect.h"
#include "support/proxy/node_server.h"

namespace fenwa::bench {

using namespace testing;

Client::Client(proxy::Options options) {
  // Added to the caller's inbounds rather than replacing them, so a TUN or LAN inbound works
  // beside the port that is awaited here.
  options.Inbounds.push_back(
      {.Type = "mixed", .Tag = "mixed-in", .Listen = "127.0.0.1", .ListenPort = port_});
  process_.emplace(
      std::vector<std::string>{ThisProgram(), "proxy", folder_.Write("options.json", json::Encode(options))});
  AwaitListening(*process_, port_);
}

Client::Client(const proxy::OutboundOptions& node, const std::string& certificateFile) {
  // Any other type is taken for Trojan. The certificate is used only there, so Shadowsocks callers
  // may pass an empty path.
  if (node.Type == "shadowsocks") {
    process_.emplace(std::vector<std::string>{PeerProgram("ss-local"), "-s", node.Server, "-p",
                                              std::to_string(node.ServerPort), "-l", std::to_string(port_),
                                              "-m", node.Method, "-k", node.Password, "--no-delay"});
  } else {
    const auto settings = fmt::format(
        R"({{"run_type": "client", "local_addr": "127.0.0.1", "local_port": {}, "remote_addr": "{}", "remote_port": {},
             "password": ["{}"], "log_level": 3, "ssl": {{"cert": "{}", "sni": "localhost"}}}})",
        port_, node.Server, node.ServerPort, node.Password, certificateFile);
    process_.emplace(
        std::vector<std::string>{PeerProgram("trojan"), "-c", folder_.Write("settings.json", settings)});
  }
  AwaitListening(*process_, port_);
}

QuicReader::QuicReader(const proxy::OutboundOptions& node, const std::string& certificateFile,
                       std::string_view origin) {
  process_.emplace(
      std::vector<std::string>{PeerProgram("fenwa-quic-reader"), "-server",
                               fmt::format("{}:{}", node.Server, node.ServerPort), "-password", node.Password,
                               "-cert", certificateFile, "-sni", node.Tls.ServerName, "-origin",
                               std::string(origin), "-control", fmt::format("127.0.0.1:{}", port_)},
      ChildOptions{.Environment = {{"GOMAXPROCS", "1"}}});
  // It listens once it has signed in.
  AwaitListening(*process_, port_);
  // One control connection serves all downloads, which therefore run one after another.
  control_.emplace(Socket::Tcp(port_));
}

// Sends the span in seconds as a line and blocks until a line with the byte count comes back. A
// reply that is not a whole number throws.
double QuicReader::Download(Duration span) {
  control_->Send(fmt::format("{}\n", std::chrono::duration<double>(span).count()));
  return ParseInt<int64_t>(TrimSuffix(control_->ReceiveThrough("\n"), "\n")).value();
}

void RunProxy(const std::string& file) {
  const auto instance =
      Must(proxy::Instance::Create(Must(json::Decode<proxy::Options>(Must(ReadFile(file)))), {}));
  Must(instance->Start());
  // This context has no deadline, so the wait keeps the instance in scope and running.
  Context().Wait();
}

// Resolved here, because the link itself would name another program once that one opened it.
std::string ThisProgram() { return std::filesystem::read_symlink("/proc/self/exe"); }

}  // namespace fenwa::bench
