#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "running_proxy.h"
#include "support/proxy/node_server.h"

// A client that has finished sending has not given up: whatever it sent reaches the destination before the
// end of sending does, and an answer that comes long after is carried back, whatever the route.
namespace fenwa::proxy {
namespace {

struct Route {
  OutboundOptions Node;
  // AnyTLS has no end of sending alone, so its destinations can only answer what they have counted.
  bool PassesHalfClose = true;
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.Node.Tag; }

const Route kRoutes[] = {
    {{.Type = "direct", .Tag = "Direct"}},
    {{.Type = "tuic", .Tag = "Tuic"}},
    {{.Type = "hysteria2", .Tag = "Hysteria2"}},
    {{.Type = "anytls", .Tag = "AnyTls", .Tls = {.Enabled = true, .ServerName = "localhost"}},
     /*PassesHalfClose=*/false},
};

constexpr size_t kUpload = 8 << 20;
const std::string kQuestion = "question";

class HalfClose : public ::testing::TestWithParam<Route> {
 protected:
  HalfClose() {
    if (GetParam().Node.Type != "direct") server_.emplace(GetParam().Node, certificate_);
  }

  Options options() const {
    return Through({server_ ? server_->Node() : GetParam().Node}, {certificate_.Pem()});
  }

  // What the destination takes in before it answers: all until the end where the route passes it on, and
  // else as much as it expects.
  static std::string request(Socket& client, size_t expected) {
    if (GetParam().PassesHalfClose) return client.ReceiveAll();
    return client.Receive(expected);
  }

  Certificate certificate_;
  std::optional<NodeServer> server_;
};

// What a destination that reads slowly and never answers saw of an upload: how much, and how it ended.
std::string slowlyRead(Socket& client) {
  size_t bytes = 0;
  try {
    for (std::string more; !(more = client.ReceiveSome()).empty(); bytes += more.size()) {
      std::this_thread::sleep_for(10ms);
    }
    return fmt::format("{} bytes, then the end", bytes);
  } catch (const std::system_error& error) {
    return fmt::format("{} bytes, then {}", bytes, error.what());
  }
}

TEST_P(HalfClose, WhatTheClientSentArrivesAndAnswersComeBackLate) {
  RunningProxy proxy(options());
  const bool halfCloses = GetParam().PassesHalfClose;

  // An upload that the destination takes its time over and never answers, as a log shipper's.
  std::promise<std::string> arrived;
  const TcpServer slowReader([&](Socket& client) {
    if (halfCloses) return arrived.set_value(slowlyRead(client));
    std::string bytes;
    while (bytes.size() < kUpload) {
      bytes += client.Receive(std::min<size_t>(64 << 10, kUpload - bytes.size()));
      std::this_thread::sleep_for(10ms);
    }
    client.Send(fmt::format("{} bytes", bytes.size()));
  });
  auto upload = std::async(std::launch::async, [&] {
    Socket client = proxy.Connect(slowReader.Port(), "127.0.0.1");
    client.Send(std::string(kUpload, 'u'));
    client.FinishSending();
    if (!halfCloses) return client.ReceiveAll();
    const bool reset = client.AwaitEnd();
    auto seen = arrived.get_future();
    if (seen.wait_for(30s) != std::future_status::ready) return std::string("nothing arrived");
    return seen.get() + (reset ? ", and a reset came back" : "");
  });

  // A request whose client finishes sending, answered some seconds later; all at once, as they take a while.
  std::vector<std::unique_ptr<TcpServer>> sites;
  std::vector<std::future<std::string>> answers;
  for (const Duration delay : {Duration(1500ms), Duration(10s)}) {
    sites.push_back(std::make_unique<TcpServer>([delay](Socket& client) {
      const std::string asked = request(client, kQuestion.size());
      std::this_thread::sleep_for(delay);
      client.Send("answer to " + asked);
    }));
    answers.push_back(std::async(std::launch::async, [&proxy, port = sites.back()->Port()] {
      Socket client = proxy.Connect(port, "127.0.0.1");
      client.Send(kQuestion);
      client.FinishSending();
      return client.ReceiveAll();
    }));
  }

  EXPECT_EQ(upload.get(),
            halfCloses ? fmt::format("{} bytes, then the end", kUpload) : fmt::format("{} bytes", kUpload));
  for (auto& answer : answers) EXPECT_EQ(answer.get(), "answer to " + kQuestion);
  EXPECT_EQ(proxy.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Routes, HalfClose, ::testing::ValuesIn(kRoutes),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace fenwa::proxy
