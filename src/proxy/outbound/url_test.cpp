#include "proxy/outbound/url_test.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/time.h"
#include "base/url.h"
#include "proxy/transport/http_message.h"
#include "proxy/transport/tls.h"

namespace fenwa::proxy {

Task<Result<uint16_t>> TestUrl(Outbound& outbound, std::string_view url, TlsClient& tls) {
  const auto page = Url::Parse(url);
  const auto address =
      page && page->IsHttp() ? Address::From(page->Host, page->PortOrDefault()) : std::nullopt;
  if (!address) co_return Fail("bad test URL");

  const Instant start = std::chrono::steady_clock::now();
  auto stream = co_await outbound.Dial(*address);
  if (stream && page->Scheme == "https") {
    const TlsOptions options{.ServerName = page->Host};
    stream = co_await tls.Handshake(std::move(*stream), options);
  }
  if (!stream) co_return Fail(stream.error());

  const std::string request = fmt::format("HEAD {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n",
                                          page->Target(), page->Authority());
  if (const auto sent = co_await (*stream)->Write(request); !sent) co_return Fail(sent.error());
  if (const auto response = co_await ReadResponse(**stream); !response) co_return Fail(response.error());
  co_return std::clamp<int64_t>(Millis(std::chrono::steady_clock::now() - start), 1, UINT16_MAX);
}

}  // namespace fenwa::proxy
