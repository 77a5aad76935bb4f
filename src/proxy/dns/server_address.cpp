/*
 * Parses a DNS server's text form into protocol, host and port, plus a path for HTTPS, and turns
 * any other scheme into an error.
 */
#include "proxy/dns/server_address.h"

#include "base/text.h"
#include "base/url.h"

namespace fenwa::proxy {

Result<DnsServerAddress> DnsServerAddress::Parse(std::string_view text) {
  text = Trim(text);
  // Text without "://" counts as UDP, so a bare host needs no scheme.
  const auto [written, rest] = Cut(text, "://").value_or(std::pair(std::string_view("udp"), text));
  const std::string scheme = Lower(written);
  if (scheme == "https") {
    const auto url = Url::Parse(text);
    if (!url) return Fail("bad DNS server address");
    return DnsServerAddress{
        Protocol::Https, {url->Host, url->PortOrDefault()}, url->Path.empty() ? "/dns-query" : url->Target()};
  }
  if (scheme != "udp" && scheme != "tcp" && scheme != "tls") return Fail("unsupported DNS server " + scheme);

  const Protocol protocol = scheme == "udp" ? Protocol::Udp : scheme == "tcp" ? Protocol::Tcp : Protocol::Tls;
  const auto server =
      HostPort::Parse(rest.substr(0, rest.find_first_of("/#")), protocol == Protocol::Tls ? 853 : 53);
  if (!server || server->Host.empty()) return Fail("bad DNS server address");
  return DnsServerAddress{protocol, *server};
}

}  // namespace fenwa::proxy
