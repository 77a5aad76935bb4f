#include "core/netx/stack.h"

#include <sys/socket.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/channel.h"
#include "base/tasks.h"
#include "core/netx/redirect.h"
#include "core/netx/routes.h"

namespace fenwa::netx {
namespace {

constexpr int kMaxRedirects = 10;
constexpr Duration kClockLimit = 8s;
// Every failing connection of the engine asks for a measurement.
constexpr Duration kClockPause = 30s;

}  // namespace

struct Stack::Parts {
  Parts(netx::Settings settings, fenwa::Clock& clock)
      : Settings(std::move(settings)),
        Clock(clock),
        Roots(Settings.RootPEMs),
        Skew(clock),
        Bypass(clock),
        Resolver(Settings, Roots, Skew, Bypass.Control(), clock),
        Routes(Resolver, Bypass, clock) {
    std::ranges::sort(Settings.APIPins);
  }

  Outcome Send(const Context& ctx, const Request& request, const Url& url) {
    const bool toPanel = PanelHosts.Contains(url.Host);
    Trust trust{.Roots = Roots, .Skew = Skew.Current()};
    if (toPanel) trust.Pins = Settings.APIPins;
    Outcome outcome = Routes.Send(ctx, request, url, trust);
    if (outcome && toPanel) Skew.Measure(*outcome);
    return outcome;
  }

  // Takes the first date that any clock address gives. Nothing is sent to them and only their date is
  // believed.
  void MeasureClock(const Context& parent) {
    const Context ctx = parent.WithTimeout(kClockLimit);
    Channel<Outcome> answers;
    Tasks tasks(ctx);
    size_t pending = 0;
    for (const std::string& address : Settings.ClockURLs) {
      const auto url = Url::Parse(address);
      if (!url) continue;
      pending += tasks.Go([&, url](const Context& task) {
        answers.Send(Routes.Send(task, {.PanelRoute = false}, *url, {.Roots = Roots, .IgnoreDates = true}));
      });
    }
    for (; pending > 0; --pending) {
      const auto answer = answers.Receive(ctx);
      if (!answer || (*answer && Skew.Measure(**answer))) return;
    }
  }

  netx::Settings Settings;
  fenwa::Clock& Clock;
  HostSet PanelHosts;
  netx::Roots Roots;
  netx::Skew Skew;
  netx::Bypass Bypass;
  netx::Resolver Resolver;
  netx::Routes Routes;

  std::mutex SyncMutex;
  std::condition_variable SyncEnded;
  bool Syncing = false;
  std::optional<Instant> LastSync;
};

Stack::Stack(Settings settings, Clock& clock) : parts_(std::make_unique<Parts>(std::move(settings), clock)) {}

Stack::~Stack() = default;

Outcome Stack::Do(const Context& parent, const Request& first) {
  const Context ctx = parent.WithTimeout(first.Timeout);
  Request request = first;
  bool secure = true;
  for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
    const auto url = Url::Parse(request.URL);
    if (!url || !url->IsHttp()) return std::unexpected(Failure{Failure::Kind::Other, "bad address"});

    const Duration skew = parts_->Skew.Current();
    Outcome outcome = parts_->Send(ctx, request, *url);
    if (!outcome && outcome.error().Why == Failure::Kind::CertificateDate) {
      SyncClock(ctx);
      if (parts_->Skew.Current() != skew) outcome = parts_->Send(ctx, request, *url);
    }
    if (!outcome) return outcome;

    secure = outcome->Secure = secure && outcome->Secure;
    std::optional<Request> next = Redirected(request, *url, *outcome);
    if (!next) return outcome;
    request = *std::move(next);
  }
  return std::unexpected(Failure{Failure::Kind::Other, "too many redirects", true});
}

HostSet& Stack::PanelHosts() { return parts_->PanelHosts; }

const std::vector<std::string>& Stack::APIPins() const { return parts_->Settings.APIPins; }

Time Stack::Now() const {
  return parts_->Clock.Now() + std::chrono::duration_cast<Time::duration>(parts_->Skew.Current());
}

void Stack::SyncClock(const Context& ctx) {
  Parts& parts = *parts_;
  std::unique_lock lock(parts.SyncMutex);
  if (!ctx.Wait(lock, parts.SyncEnded, [&] { return !parts.Syncing; })) return;
  if (parts.LastSync && parts.Clock.Steady() - *parts.LastSync < kClockPause) return;
  parts.Syncing = true;
  lock.unlock();
  parts.MeasureClock(ctx);
  lock.lock();
  parts.Syncing = false;
  if (!ctx.Done()) parts.LastSync = parts.Clock.Steady();
  parts.SyncEnded.notify_all();
}

Duration Stack::ClockSkew() const { return parts_->Skew.Current(); }

Registration Stack::OnSkew(std::function<void(Duration)> callback) {
  return parts_->Skew.Noticed.Add(std::move(callback));
}

Result<std::vector<IP>> Stack::LookupIP(const Context& ctx, std::string_view host) {
  return parts_->Resolver.Lookup(ctx, host);
}

void Stack::ResetDNS() {
  parts_->Resolver.Forget();
  parts_->Routes.ForgetFailures();
  parts_->Bypass.NetworkChanged();
}

std::optional<std::string> Stack::Bypassing() { return parts_->Bypass.Interface(); }

void Stack::ResetBypass() { parts_->Bypass.Reset(); }

std::string Stack::BypassReport() { return parts_->Bypass.Report(); }

Registration Stack::OnBypassChange(std::function<void()> callback) {
  return parts_->Bypass.Changed.Add(std::move(callback));
}

Result<> Stack::ProtectControl(int socket, const IP& peer) { return parts_->Bypass.Control()(socket, peer); }

Result<UniqueFd> Stack::DialDirect(const Context& ctx, const IP& address, uint16_t port) {
  return Connect(ctx, SOCK_STREAM, address.Unmap(), port, parts_->Bypass.Control());
}

Registration Stack::SetOwnDialer(std::function<Dialer()> source) {
  return parts_->Routes.OwnDialer.Add(std::move(source));
}

Registration Stack::SetOurTunnel(std::function<bool()> test) {
  return parts_->Bypass.OurTunnel.Add(std::move(test));
}

Registration Stack::SetOtherProxy(std::function<std::string()> source) {
  return parts_->Routes.OtherProxy.Add(std::move(source));
}

void Stack::ResetOwnRoute() { parts_->Routes.ForgetFailures(); }

std::string FormatSkew(Duration skew) {
  const std::pair<Duration, const char*> units[] = {
      {24h * 365, "年"}, {24h * 30, "个月"}, {24h, "天"}, {1h, "小时"}};
  // A date header has whole seconds and takes time to arrive: three days must not read as two.
  const Duration size = std::chrono::round<std::chrono::minutes>(abs(skew));
  for (const auto& [unit, name] : units) {
    if (size >= unit) return fmt::format("{} {}", size / unit, name);
  }
  return fmt::format("{} 分钟", size / 1min);
}

}  // namespace fenwa::netx
