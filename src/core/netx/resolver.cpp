#include "core/netx/resolver.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

#include "base/channel.h"
#include "base/file.h"
#include "base/tasks.h"
#include "base/text.h"
#include "core/netx/fake_ip.h"
#include "core/netx/transfer.h"
#include "dnsmsg/message.h"

namespace fenwa::netx {
namespace {

using dnsmsg::Answer;
using dnsmsg::Question;

constexpr Duration kLookupLimit = 4s;
constexpr Duration kHeadStart = 300ms;
constexpr Duration kResendAfter = 1s;
constexpr Duration kWaitForIPv6 = 150ms;
constexpr Duration kLeastTTL = 30s;
constexpr Duration kMostTTL = 10min;
constexpr size_t kMaxCached = 1024;

Result<Answer> answerTo(const Question& question, std::string_view message) {
  auto answer = dnsmsg::ParseAnswer(message);
  if (answer && answer->Question != question) return Fail("answer to another question");
  return answer;
}

Result<Answer> askOverUdp(const Context& ctx, std::string_view server, const Question& question,
                          const SocketControl& control) {
  const auto place = HostPort::Parse(server, 53);
  const auto address = place ? IP::Parse(place->Host) : std::nullopt;
  const auto query = dnsmsg::BuildQuery(question);
  if (!address || !query) return Fail("bad query");
  const auto socket = Connect(ctx, SOCK_DGRAM, *address, place->Port, control);
  if (!socket) return Fail(socket.error());

  while (!ctx.Done()) {
    if (::send(socket->Get(), query->data(), query->size(), 0) < 0) return FailErrno("send");
    const Context round = ctx.WithTimeout(kResendAfter);
    while (!round.Done() && round.WaitFd(socket->Get(), POLLIN)) {
      char message[4096];
      const ssize_t size = ::recv(socket->Get(), message, sizeof message, 0);
      if (size < 0 && errno == EAGAIN) continue;
      if (size < 0) return FailErrno("receive");
      if (auto answer = answerTo(question, {message, static_cast<size_t>(size)})) return answer;
    }
  }
  return Fail("no answer");
}

std::vector<std::string> systemServers(const std::filesystem::path& resolvConf) {
  std::vector<std::string> servers;
  const std::string text = ReadFile(resolvConf).value_or("");
  for (const std::string_view line : Split(text, "\n")) {
    const auto words = Fields(line);
    if (words.size() >= 2 && words[0] == "nameserver") servers.emplace_back(words[1]);
  }
  return servers;
}

std::optional<IP> withoutAsking(std::string_view host) {
  return IP::Parse(host == "localhost" ? "127.0.0.1" : host);
}

Result<std::vector<IP>> orError(std::vector<IP> addresses, bool answered, const std::string& host) {
  if (!addresses.empty()) return addresses;
  return Fail("lookup " + host + (answered ? ": no such host" : ": no resolver answered"));
}

}  // namespace

Resolver::Resolver(const Settings& settings, Roots& roots, const Skew& skew, SocketControl control,
                   Clock& clock)
    : settings_(settings), roots_(roots), skew_(skew), control_(std::move(control)), clock_(clock) {}

Result<std::vector<IP>> Resolver::Lookup(const Context& ctx, std::string_view name) {
  const std::string host = Lower(TrimSuffix(Trim(name), "."));
  if (const auto address = withoutAsking(host)) return std::vector{*address};
  {
    const std::lock_guard lock(mutex_);
    const auto cached = cache_.find(host);
    if (cached != cache_.end() && clock_.Steady() < cached->second.Expires) return cached->second.Addresses;
  }
  // A network that drops the public servers' packets must leave time for the system's.
  const Context publicCtx = ctx.WithTimeout(ctx.Remaining() * 2 / 3);
  Found found = find(publicCtx, host, {.DoH = settings_.PublicDoH, .Plain = settings_.PublicDNS});
  if (!found.Answered) found = find(ctx, host, {.Plain = systemServers(settings_.ResolvConf)});
  if (!found.Addresses.empty()) remember(host, found);
  return orError(std::move(found.Addresses), found.Answered, host);
}

Result<std::vector<IP>> Resolver::LookupInTunnel(const Context& ctx, const std::string& host) {
  if (const auto address = withoutAsking(host)) return std::vector{*address};
  Found found = find(ctx, host, {.Plain = systemServers(settings_.ResolvConf), .InTunnel = true});
  return orError(std::move(found.Addresses), found.Answered, host);
}

void Resolver::Forget() {
  const std::lock_guard lock(mutex_);
  cache_.clear();
}

void Resolver::remember(const std::string& host, const Found& found) {
  const Duration lifetime = std::clamp<Duration>(std::chrono::seconds(found.TTL), kLeastTTL, kMostTTL);
  const std::lock_guard lock(mutex_);
  if (cache_.size() >= kMaxCached) cache_.clear();
  cache_[host] = {found.Addresses, clock_.Steady() + lifetime};
}

// Both families at once. Once there is an IPv4 address, IPv6 is not worth a long wait.
Resolver::Found Resolver::find(const Context& parent, const std::string& host, const Servers& servers) {
  const Context ctx = parent.WithTimeout(kLookupLimit);
  Channel<Found> sixes;
  Tasks tasks(ctx);
  tasks.Go([&](const Context& task) { sixes.Send(race(task, host, dnsmsg::kTypeAAAA, servers)); });
  Found found = race(ctx, host, dnsmsg::kTypeA, servers);
  const auto six = sixes.Receive(found.Addresses.empty() ? ctx : ctx.WithTimeout(kWaitForIPv6));
  if (six && !six->Addresses.empty()) {
    found.TTL = found.Addresses.empty() ? six->TTL : std::min(found.TTL, six->TTL);
    found.Addresses.insert(found.Addresses.end(), six->Addresses.begin(), six->Addresses.end());
    found.Answered = true;
  }
  return found;
}

Resolver::Found Resolver::race(const Context& ctx, const std::string& host, uint16_t type,
                               const Servers& servers) {
  Channel<Result<Answer>> answers;
  Tasks tasks(ctx);
  size_t pending = 0;
  Found found;
  const auto collect = [&](const Context& until) {
    for (; pending > 0; --pending) {
      auto answer = answers.Receive(until);
      if (!answer) break;
      if (!*answer || ((*answer)->Code != dnsmsg::kNoError && (*answer)->Code != dnsmsg::kNameError))
        continue;
      std::vector<IP>& addresses = (*answer)->Addresses;
      if (!servers.InTunnel && std::erase_if(addresses, IsFakeIP) > 0 && addresses.empty()) continue;
      found = {std::move(addresses), (*answer)->TTL, true};
      // One server's "no such name" may be censorship; having no IPv6 address is ordinary.
      if (!found.Addresses.empty() || type == dnsmsg::kTypeAAAA) return true;
    }
    return false;
  };

  for (const std::string& server : servers.DoH) {
    pending += tasks.Go([&](const Context& task) {
      answers.Send(askOverHttps(task, server, dnsmsg::NewQuestion(host, type)));
    });
  }
  if (collect(ctx.WithTimeout(kHeadStart))) return found;
  for (const std::string& server : servers.Plain) {
    pending += tasks.Go([&](const Context& task) {
      answers.Send(
          askOverUdp(task, server, dnsmsg::NewQuestion(host, type), servers.InTunnel ? nullptr : control_));
    });
  }
  collect(ctx);
  return found;
}

Result<Answer> Resolver::askOverHttps(const Context& ctx, const std::string& address,
                                      const Question& question) {
  const auto url = Url::Parse(address);
  const auto query = dnsmsg::BuildQuery(question);
  if (!url || !query) return Fail("bad query");
  Path path{.Control = control_};
  if (!withoutAsking(url->Host)) {
    path.Addresses = find(ctx, url->Host, {.Plain = settings_.PublicDNS}).Addresses;
    if (path.Addresses.empty()) return Fail("unknown server");
  }
  const Request request{
      .Method = "POST",
      .Headers = {{"Accept", "application/dns-message"}, {"Content-Type", "application/dns-message"}},
      .Body = *query,
      .MaxBytes = 64 << 10};
  const Outcome response =
      Transfer(ctx, request, *url, std::move(path), {.Roots = roots_, .Skew = skew_.Current()});
  if (!response || !response->OK()) return Fail("no answer");
  return answerTo(question, response->Body);
}

}  // namespace fenwa::netx
