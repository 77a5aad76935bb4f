#include <poll.h>

#include <gmock/gmock.h>

#include "base/file.h"
#include "base/unique_fd.h"
#include "platform/socket_address.h"
#include "proxy/dns/single_query.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::proxy {
namespace {

using testing::Must;

UniqueFd bound(int type, uint16_t port) {
  const platform::SocketAddress address(*IP::Parse("127.0.0.1"), port);
  UniqueFd socket(::socket(AF_INET, type, 0));
  EXPECT_EQ(::bind(socket.Get(), address.Data(), address.Size()), 0);
  return socket;
}

std::string answerTo(const dnsmsg::Question& question, std::string_view address) {
  return Must(dnsmsg::BuildAnswer(question, std::vector{*IP::Parse(address)}, 60));
}

TEST(DnsServer, OutlastsALostQueryForgedAnswersAndATruncatedOne) {
  const Context patience = Context().WithTimeout(60s);
  const uint16_t port = testing::FreePort();
  const UniqueFd udp = bound(SOCK_DGRAM, port), tcp = bound(SOCK_STREAM, port);
  ::listen(tcp.Get(), 1);

  const std::jthread server([&] {
    std::string query(512, 0);
    sockaddr_storage client{};
    socklen_t size = sizeof client;
    for (int sent = 0; sent < 2; ++sent) {
      ASSERT_TRUE(patience.WaitFd(udp.Get(), POLLIN));
      query.resize(
          ::recvfrom(udp.Get(), query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&client), &size));
    }
    const dnsmsg::Question question = Must(dnsmsg::ParseQuery(query));
    dnsmsg::Question otherId = question, otherName = question;
    ++otherId.ID;
    otherName.Name = "b.test";
    std::string truncated = answerTo(question, "192.0.2.3");
    truncated[2] |= 0x02;
    for (const std::string& reply : {std::string("garbage"), answerTo(otherId, "192.0.2.1"),
                                     answerTo(otherName, "192.0.2.2"), truncated}) {
      ::sendto(udp.Get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&client), size);
    }

    ASSERT_TRUE(patience.WaitFd(tcp.Get(), POLLIN));
    const UniqueFd stream(::accept(tcp.Get(), nullptr, nullptr));
    query.resize(query.size() + 2);
    ::recv(stream.Get(), query.data(), query.size(), MSG_WAITALL);
    const std::string whole = answerTo(question, "192.0.2.4");
    EXPECT_TRUE(WriteAll(stream.Get(), std::string{0, static_cast<char>(whole.size())} + whole));
  });

  const auto answer = AskDnsServer(patience, {.Server = {.Server = {"127.0.0.1", port}}, .Name = "a.test"});
  EXPECT_THAT(Must(answer).Addresses, ::testing::ElementsAre(*IP::Parse("192.0.2.4")));
}

}  // namespace
}  // namespace fenwa::proxy
