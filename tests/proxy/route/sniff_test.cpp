#include <gtest/gtest.h>

#include "proxy/router.h"
#include "support/client_hello.h"

namespace fenwa::proxy {
namespace {

std::string describe(std::string_view bytes) {
  const Sniffed found = Sniff(Network::Tcp, bytes);
  return found.NeedMore ? "more" : found.Protocol + " " + found.Domain;
}

std::string helloFor(const char* name) {
  return testing::ClientHello([name](SSL* connection) { SSL_set_tlsext_host_name(connection, name); });
}

std::string record(std::string_view content) {
  return std::string("\x16\x03\x01") + static_cast<char>(content.size() >> 8) +
         static_cast<char>(content.size()) + std::string(content);
}

TEST(Sniff, ReadsTheNameFromAClientHelloHoweverItIsCut) {
  const std::string hello = helloFor("WWW.Example.test");
  EXPECT_EQ(describe(hello), "tls www.example.test");
  for (size_t size = 1; size < hello.size(); ++size)
    ASSERT_EQ(describe(hello.substr(0, size)), "more") << size;
  EXPECT_EQ(describe(record(hello.substr(5, 2)) + record(hello.substr(7, 90)) + record(hello.substr(97))),
            "tls www.example.test");

  EXPECT_EQ(describe(helloFor(nullptr)), "tls ");
  EXPECT_EQ(describe(helloFor("forged\r\nline")), "tls ");
}

TEST(Sniff, ReadsTheHostOfAnHttpRequest) {
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.1\r\nAccept: */*\r\nhOST:  Example.test:8080\r\n", "http example.test"},
      {"GET / HTTP/1.1\r\nHost: 192.0.2.1\r\n\r\n", "http "},
      {"GET / HTTP/1.1\r\nHost: _acme.example.test.\r\n\r\n", "http _acme.example.test"},
      {"GET / HTTP/1.1\r\nHost: example..test\r\n\r\n", "http "},
      {"GET / HTTP/1.1\r\nHost: b\xC3\xBC"
       "cher.test\r\n\r\n",
       "http "},
      {"POST / HTTP/1.0\r\n\r\nHost: body.test\r\n", "http "},
      {"GET / HTTP/1.1\r\nHost: exam", "more"},
      {"PO", "more"},
      {"GET key\r\n", " "},
      {"SSH-2.0-client\r\n", " "},
      {"GET /" + std::string(20000, 'a'), " "},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(describe(bytes), expected) << bytes.substr(0, 60);
}

}  // namespace
}  // namespace fenwa::proxy
