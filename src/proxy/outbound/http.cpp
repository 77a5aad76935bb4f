#include <fmt/format.h>

#include "base/encoding.h"
#include "proxy/failures.h"
#include "proxy/outbound/node.h"
#include "proxy/transport/http_message.h"

namespace fenwa::proxy {
namespace {

class Http final : public Node {
 public:
  Http(const OutboundOptions& options, Runtime& runtime) : Node(options, runtime) {
    if (options.Username.empty() && options.Password.empty()) return;
    credentials_ = fmt::format("Proxy-Authorization: Basic {}\r\n",
                               Base64Encode(options.Username + ":" + options.Password));
  }

  Task<Result<StreamPtr>> Dial(Address destination) override {
    auto stream = co_await connect();
    if (!stream) co_return stream;
    const auto response = co_await request(**stream, destination);
    if (!response) co_return Fail(fmt::format("http{}{}", failure::kHandshake, response.error().Message));
    if (response->Status / 100 != 2)
      co_return Fail(fmt::format("{}{}", failure::kHttpRefused, response->Status));
    co_return stream;
  }

  Task<Result<PacketConnPtr>> DialPackets(Address) override {
    co_return Fail(Error{.Message = "an HTTP proxy carries no UDP", .Kind = std::string(failure::kDeclined)});
  }

 private:
  Task<Result<HttpHead>> request(Stream& stream, const Address& destination) {
    const std::string text =
        fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n{1}\r\n", destination.String(), credentials_);
    if (const auto sent = co_await stream.Write(text); !sent) co_return Fail(sent.error());
    co_return co_await ReadResponse(stream);
  }

  std::string credentials_;  // A whole line of the request; empty when there are none.
};

}  // namespace

MadeOutbound NewHttp(const OutboundOptions& options, Runtime& runtime) {
  return Node::Make<Http>(options, runtime);
}

}  // namespace fenwa::proxy
