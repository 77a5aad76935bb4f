#include "proxy/transport/http_header.h"

#include <fmt/format.h>

#include "base/text.h"
#include "proxy/failures.h"
#include "proxy/transport/http_message.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr std::string_view kHeadEnd = "\r\n\r\n";

HttpHead request(const TransportOptions& options, std::string host) {
  const std::string path = ReplaceAll(options.Path, " ", "%20");
  HttpHead head{.Method = options.Method.empty() ? "GET" : options.Method,
                .Target = path.starts_with('/') ? path : "/" + path,
                .Version = "HTTP/1.1"};
  head.Set("Host", std::move(host));
  for (const auto& [name, value] : options.Headers) {
    if (!value.empty()) head.Set(name, value);
  }
  return head;
}

std::string refused(std::string_view cause) { return fmt::format("http{}{}", failure::kHandshake, cause); }

class HttpHeaderCodec final : public Codec {
 public:
  explicit HttpHeaderCodec(std::string request) : request_(std::move(request)) {}

  void Encode(std::string_view payload, Buffer& wire) override {
    wire.Append(std::exchange(request_, {}));
    wire.Append(payload);
  }

  Result<size_t> Decode(std::string_view wire, Buffer& payload) override {
    if (answered_) {
      payload.Append(wire);
      return wire.size();
    }
    const std::string_view seen = wire.substr(0, kMaxHead);
    const size_t end = seen.find(kHeadEnd);
    if (end == seen.npos)
      return seen.size() < kMaxHead ? Result<size_t>(0) : Fail(refused("HTTP head too long"));
    if (const auto response = ParseResponse(seen.substr(0, end + kHeadEnd.size())); !response)
      return Fail(refused(response.error().Message));
    answered_ = true;
    return end + kHeadEnd.size();
  }

  bool Transparent() const override { return answered_; }
  bool MidFrame() const override { return !answered_; }

 private:
  std::string request_;  // Until it is sent.
  bool answered_ = false;
};

}  // namespace

Result<> CheckHttpHeaderOptions(const TransportOptions& options) {
  const HttpHead head = request(options, "host");
  const auto parsed = ParseRequest(head.String());
  if (!parsed || parsed->Fields.size() != head.Fields.size()) return Fail("bad HTTP method, path or header");
  return {};
}

CodecPtr NewHttpHeaderCodec(const TransportOptions& options, std::string host) {
  return std::make_unique<HttpHeaderCodec>(request(options, std::move(host)).String());
}

}  // namespace fenwa::proxy
