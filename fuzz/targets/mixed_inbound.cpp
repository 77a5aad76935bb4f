// What a client sends to the mixed port and, after "====", what the sites answer.

#include "fuzz/support/scripted_proxy.h"
#include "fuzz/support/target.h"
#include "proxy/bytes/socks5.h"
#include "proxy/inbound/http_server.h"
#include "proxy/inbound/socks_server.h"

namespace fenwa::fuzz {
namespace {

using namespace proxy;

constexpr std::string_view kSeparator = "====";

Task<Result<bool>> serve(Script script, Runtime& runtime) {
  const IP loopback = *IP::Parse("127.0.0.1");
  const Metadata origin{.Inbound = "mixed-in", .Source = {loopback, 1}};
  StreamPtr client = std::make_unique<ScriptedStream>(script);
  if (script.Bytes.starts_with(socks5::kVersion)) {
    co_await ServeSocks(std::move(client), origin, loopback, runtime);
  } else {
    co_await ServeHttp(std::move(client), origin, runtime);
  }
  co_return true;
}

void run(std::string_view input) {
  std::string_view datagram = input;
  if (socks5::UnwrapDatagram(datagram)) Check(Within(datagram, input), "a payload lies in its datagram");

  static ScriptedProxy proxy;
  const std::string_view client = input.substr(0, input.find(kSeparator));
  const std::string_view sites = input.substr(std::min(input.size(), client.size() + kSeparator.size()));
  for (const size_t piece : {SIZE_MAX, 1 + input.size() % 7}) {
    (void)proxy.Run<bool>({sites, piece}, [&](Runtime& runtime) { return serve({client, piece}, runtime); });
  }
}

const bool kRegistered = Register("mixed_inbound", run);

}  // namespace
}  // namespace fenwa::fuzz
