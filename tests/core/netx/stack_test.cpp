#include "core/netx/stack.h"

#include <poll.h>
#include <sys/socket.h>

#include <future>

#include <fmt/format.h>

#include "base/tasks.h"
#include "base/url.h"
#include "support/network.h"
#include "support/sandbox/network_rig.h"

namespace fenwa::netx {
namespace {

using namespace testing;
using Kind = Failure::Kind;

std::optional<Kind> why(const Outcome& outcome) {
  return outcome ? std::nullopt : std::optional(outcome.error().Why);
}

// The status, or what went wrong instead.
std::string status(const Outcome& outcome) {
  return outcome ? std::to_string(outcome->Status) : outcome.error().Detail;
}

// Copies small messages both ways until either side ends.
void bridge(int a, int b) {
  pollfd ends[] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (::poll(ends, 2, -1) > 0) {
    const bool fromA = ends[0].revents != 0;
    char bytes[4096];
    const ssize_t size = ::read(fromA ? a : b, bytes, sizeof bytes);
    if (size <= 0 || ::send(fromA ? b : a, bytes, size, MSG_NOSIGNAL) != size) return;
  }
}

struct StackTest : ::testing::Test, NetworkRig {
  // An engine route that leads to this machine whatever the name, over a socket pair as the real one does.
  Registration InstallEngine() {
    return stack.SetOwnDialer([this]() -> Dialer {
      return [this](const Context& dial, const std::string& host, uint16_t port) -> Result<UniqueFd> {
        dialled.push_back(host);
        if (engineDown) return Fail("engine down");
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return FailErrno("socketpair");
        bridges.Go([near = UniqueFd(pair[1]),
                    far = Must(stack.DialDirect(dial, *IP::Parse("127.0.0.1"), port))](const Context&) {
          bridge(near.Get(), far.Get());
        });
        return UniqueFd(pair[0]);
      };
    });
  }

  const std::string site = Url::Parse(info.SiteUrl)->Origin();
  const std::string secureSite = Url::Parse(info.SecureSiteUrl)->Origin();
  const std::string unknownSite = fmt::format("http://unknown.test:{}", info.SitePort);
  std::vector<std::string> dialled;
  bool engineDown = false;
  Tasks bridges;
};

TEST_F(StackTest, ACertificateNeedsARootAndItsNameOrAPanelsPin) {
  const std::string otherName = fmt::format("https://other.example:{}/", Url::Parse(secureSite)->Port);
  EXPECT_EQ(status(stack.Do(ctx, {.URL = secureSite})), "200");
  EXPECT_EQ(why(stack.Do(ctx, {.URL = otherName})), Kind::Certificate);

  const auto outcome = [&](bool rooted, const std::string& pin, bool panelHost, const std::string& address) {
    netx::Settings settings = Settings();
    settings.APIPins = {pin};
    if (!rooted) settings.RootPEMs.clear();
    Stack other(settings, clock);
    if (panelHost) other.PanelHosts().Register({&address, 1});
    return why(other.Do(ctx, {.URL = address}));
  };
  EXPECT_EQ(outcome(false, info.Pin, true, otherName), std::nullopt);
  EXPECT_EQ(outcome(false, info.Pin, false, secureSite), Kind::Certificate);
  EXPECT_EQ(outcome(false, "another key", true, secureSite), Kind::Certificate);
  EXPECT_EQ(outcome(true, "another key", true, secureSite), std::nullopt);
  EXPECT_EQ(outcome(true, "another key", true, otherName), Kind::Certificate);
}

TEST_F(StackTest, SecretsFollowARedirectOnlyToTheSameServer) {
  const auto redirect = [&](int code, const std::string& to, Request request) {
    sandbox.ForgetReceived();
    sandbox.Inject({.Path = "/terms", .Times = 1, .Status = code, .Headers = {{"Location", to}}});
    request.URL = secureSite + "/terms";
    request.Headers = {{"Authorization", "token"}};
    return stack.Do(ctx, request).value();
  };
  EXPECT_TRUE(redirect(302, "echo", {}).Secure);
  EXPECT_EQ(sandbox.Received("/echo").at(0).Headers["authorization"], "token");
  for (const std::string& elsewhere : {info.PanelUrls[0], site}) {
    EXPECT_EQ(redirect(302, elsewhere + "/echo", {}).Secure, elsewhere != site);
    EXPECT_FALSE(sandbox.Received("/echo").at(0).Headers.contains("authorization"));
  }

  const Request form{.Method = "POST", .Body = "password=1"};
  EXPECT_EQ(redirect(307, "/echo", form).Body, form.Body);
  EXPECT_EQ(redirect(307, info.PanelUrls[0] + "/echo", form).Status, 307);
  EXPECT_EQ(redirect(307, "/echo", {.Method = "POST", .Repeatable = false}).Status, 307);
  EXPECT_EQ(redirect(302, "file://localhost/etc/passwd", {}).Status, 302);

  sandbox.Inject({.Path = "/terms", .Status = 302, .Headers = {{"Location", "/terms"}}});
  EXPECT_EQ(status(stack.Do(ctx, {.URL = site + "/terms"})), "too many redirects");
}

TEST_F(StackTest, EveryRequestIsBoundedInSizeAndTime) {
  EXPECT_EQ(status(stack.Do(ctx, {.URL = site + "/bytes?count=1000", .MaxBytes = 1000})), "200");
  EXPECT_EQ(why(stack.Do(ctx, {.URL = site + "/bytes?count=1001", .MaxBytes = 1000})), Kind::TooLarge);

  sandbox.Inject({.Path = "/terms", .Hold = true});
  CancelSource source;
  auto held = std::async(
      [&] { return stack.Do(source.Ctx(), {.URL = site + "/terms", .Timeout = 1h, .IdleLimit = 1h}); });
  ASSERT_TRUE(sandbox.AwaitReceived("/terms"));
  source.Cancel();
  EXPECT_EQ(why(held.get()), Kind::Cancelled);
  EXPECT_EQ(why(stack.Do(ctx, {.URL = site + "/terms", .Timeout = 100ms, .IdleLimit = 1h})), Kind::Timeout);
  EXPECT_EQ(why(stack.Do(ctx, {.URL = site + "/terms", .Timeout = 1h, .IdleLimit = 100ms})), Kind::Timeout);
}

TEST_F(StackTest, SpeaksHttp2AndCountsDecompressedBytes) {
  const TempDir folder;
  const uint16_t port = FreePort();
  RunToEnd({"gzip", folder.Write("zeros", std::string(1 << 20, '0'))});
  const auto config =
      folder.Write("nginx.conf", fmt::format(R"(
      daemon off; master_process off; pid {0}/pid; events {{}}
      http {{ access_log off; client_body_temp_path {0}; proxy_temp_path {0}; fastcgi_temp_path {0};
        uwsgi_temp_path {0}; scgi_temp_path {0};
        server {{ listen 127.0.0.1:{1} ssl http2; ssl_certificate {2}/server.pem; ssl_certificate_key {2}/server.key;
          location = / {{ return 200 $server_protocol; }}
          location = /zeros.gz {{ root {0}; add_header Content-Encoding gzip; }} }} }})",
                                             folder.Path().string(), port,
                                             std::filesystem::path(info.CaFile).parent_path().string()));
  const ChildProcess nginx({PeerProgram("nginx"), "-e", "stderr", "-c", config});
  ASSERT_TRUE(Eventually([&] { return Listening(port); })) << nginx.Output();

  const std::string base = fmt::format("https://localhost:{}/", port);
  EXPECT_EQ(stack.Do(ctx, {.URL = base}).value().Body, "HTTP/2.0");
  EXPECT_EQ(stack.Do(ctx, {.URL = base + "zeros.gz"}).value().Body.size(), 1U << 20);
  EXPECT_EQ(why(stack.Do(ctx, {.URL = base + "zeros.gz", .MaxBytes = 1 << 19})), Kind::TooLarge);
}

TEST_F(StackTest, TheEngineRouteComesFirstUnlessItHasJustFailed) {
  Registration engine = InstallEngine();
  EXPECT_EQ(status(stack.Do(ctx, {.URL = secureSite})), "200");
  EXPECT_EQ(status(stack.Do(ctx, {.URL = unknownSite})), "200");
  EXPECT_EQ(dialled, (std::vector{HostOf(site), HostOf(unknownSite)}));
  EXPECT_TRUE(sandbox.Received(HostOf(site)).empty()) << "the name was looked up locally";

  dialled.clear();
  engineDown = true;
  const auto dialsAfterRequest = [&] {
    EXPECT_EQ(status(stack.Do(ctx, {.Method = "POST", .URL = site + "/generate_204", .Repeatable = false})),
              "204");
    return dialled.size();
  };
  EXPECT_EQ(dialsAfterRequest(), 1U);
  EXPECT_EQ(dialsAfterRequest(), 1U);
  clock.Advance(61s);
  EXPECT_EQ(dialsAfterRequest(), 2U);
  stack.ResetOwnRoute();
  EXPECT_EQ(dialsAfterRequest(), 3U);
  stack.ResetOwnRoute();
  engine.reset();
  EXPECT_EQ(dialsAfterRequest(), 3U);
}

TEST_F(StackTest, ARequestThatMayHaveArrivedTakesNoOtherRouteUnlessRepeatable) {
  const Registration engine = InstallEngine();
  for (const bool repeatable : {false, true}) {
    stack.ResetOwnRoute();
    sandbox.ForgetReceived();
    sandbox.Inject({.Path = "/echo", .Times = 1, .Lose = true});
    const Outcome outcome =
        stack.Do(ctx, {.Method = "POST", .URL = secureSite + "/echo", .Body = "x", .Repeatable = repeatable});
    EXPECT_EQ(outcome.has_value(), repeatable);
    EXPECT_TRUE(outcome || outcome.error().Sent);
    EXPECT_EQ(sandbox.Received("/echo").size(), repeatable ? 2U : 1U);
  }
}

TEST_F(StackTest, AnotherProgramsProxyIsTheLastResort) {
  const uint16_t socksPort = FreePort();
  const uint16_t httpPort = FreePort();
  const TempDir folder;
  const ChildProcess socks({PeerProgram("microsocks"), "-i", "127.0.0.1", "-p", std::to_string(socksPort)});
  const ChildProcess http(
      {PeerProgram("tinyproxy"), "-d", "-c",
       folder.Write("proxy.conf", fmt::format("Port {}\nListen 127.0.0.1\nTimeout 60\n", httpPort))});
  ASSERT_TRUE(Eventually([&] { return Listening(socksPort) && Listening(httpPort); }));

  const Request request{.URL = fmt::format("http://127.0.0.1:{}/terms", info.SitePort)};
  for (const auto& proxy :
       {fmt::format("socks5://127.0.0.1:{}", socksPort), fmt::format("http://127.0.0.1:{}", httpPort)}) {
    const Registration hook = stack.SetOtherProxy([&] { return proxy; });
    stack.ResetOwnRoute();
    sandbox.ForgetReceived();
    sandbox.Inject({.Path = "/terms", .Times = 1, .Lose = true});
    EXPECT_EQ(status(stack.Do(ctx, request)), "200") << proxy;
    auto received = sandbox.Received("/terms");
    ASSERT_EQ(received.size(), 2U);
    EXPECT_FALSE(received[0].Headers.contains("via"));
    EXPECT_EQ(received[1].Headers.contains("via"), proxy.starts_with("http"));
  }
  EXPECT_TRUE(socks.Output().contains(std::to_string(info.SitePort))) << socks.Output();
}

TEST_F(StackTest, NamesAreCachedUntilTheyExpireOrTheNetworkChanges) {
  const std::string host = HostOf(site);
  const auto asks = [&] {
    sandbox.ForgetReceived();
    EXPECT_EQ(Must(stack.LookupIP(ctx, host)), std::vector{*IP::Parse("127.0.0.1")});
    return !sandbox.Received(host).empty();
  };
  EXPECT_TRUE(asks());
  EXPECT_FALSE(asks());
  clock.Advance(61s);
  EXPECT_TRUE(asks());
  stack.ResetDNS();
  EXPECT_TRUE(asks());
  EXPECT_EQ(why(stack.Do(ctx, {.URL = unknownSite})), Kind::Lookup);
}

TEST_F(StackTest, EachKindOfResolverSufficesAndFakeAddressesAreDropped) {
  const TempDir folder;
  const uint16_t port = FreePort();
  const ChildProcess dnsmasq({PeerProgram("dnsmasq"), "-d", "-C", "/dev/null", "--no-resolv", "--no-hosts",
                              "--bind-interfaces", "--listen-address=127.0.0.1",
                              fmt::format("--port={}", port), "--local=/test/",
                              "--host-record=both.test,192.0.2.1,2001:db8::1",
                              "--host-record=six.test,2001:db8::2", "--host-record=fake.test,198.19.0.1"});
  ASSERT_TRUE(Eventually([&] { return Listening(port); })) << dnsmasq.Output();
  const std::string server = fmt::format("127.0.0.1:{}", port);
  const auto first = [&](netx::Settings settings, const std::string& host) {
    const auto addresses = Stack(std::move(settings), clock).LookupIP(ctx, host);
    return addresses ? addresses->front().String() : "none";
  };

  const netx::Settings plain{.PublicDNS = {server}, .ResolvConf = "/dev/null"};
  EXPECT_EQ(first(plain, "both.test"), "192.0.2.1");
  EXPECT_EQ(first(plain, "six.test"), "2001:db8::2");
  EXPECT_EQ(first(plain, "fake.test"), "none");
  EXPECT_EQ(first({.PublicDNS = {fmt::format("127.0.0.1:{}", FreePort())},
                   .ResolvConf = folder.Write("resolv.conf", "search lan\nnameserver " + server + "\n")},
                  "both.test"),
            "192.0.2.1");
  sandbox.Stop("dns");
  EXPECT_EQ(first(Settings(), HostOf(site)), "127.0.0.1");
}

TEST_F(StackTest, ThePanelsDateCorrectsTheClockForAWhile) {
  std::vector<std::string> warnings;
  const Registration hook = stack.OnSkew([&](Duration skew) { warnings.push_back(FormatSkew(skew)); });
  const auto hoursAheadAfter = [&](const std::string& address) {
    EXPECT_TRUE(stack.Do(ctx, {.URL = address}));
    return std::chrono::round<std::chrono::hours>(stack.Now() - clock.Now()).count();
  };
  sandbox.SkewClock(60s);
  hoursAheadAfter(info.PanelUrls[0]);
  EXPECT_EQ(stack.Now(), clock.Now());

  sandbox.SkewClock(72h);
  EXPECT_EQ(hoursAheadAfter(site), 0);
  EXPECT_EQ(hoursAheadAfter(info.PanelUrls[0]), 72);
  EXPECT_EQ(hoursAheadAfter(info.PanelUrls[0]), 72);
  EXPECT_EQ(warnings, std::vector<std::string>{"3 天"});
  clock.Advance(7h);
  EXPECT_EQ(stack.Now(), clock.Now());
}

TEST_F(StackTest, ACertificateOutOfDateMakesItAskForTheTime) {
  const Request request{.URL = info.PanelUrls[0] + "/generate_204"};
  sandbox.SkewClock(24h * 400);  // beyond the end of the certificate
  stack.SyncClock(ctx);
  EXPECT_EQ(why(stack.Do(ctx, request)), Kind::CertificateDate);
  sandbox.SkewClock(0s);
  clock.Advance(1min);
  EXPECT_EQ(status(stack.Do(ctx, request)), "204");
}

}  // namespace
}  // namespace fenwa::netx
