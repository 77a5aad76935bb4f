#include "core/subrepo/repo.h"

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/defer.h"
#include "base/text.h"
#include "base/url.h"
#include "core/panel/api.h"
#include "core/panel/errors.h"
#include "core/panel/remote.h"
#include "core/sub/parse.h"
#include "protocol/error_kinds.h"

namespace fenwa::subrepo {
namespace {

constexpr Duration kAttemptPause = 60s;
constexpr Duration kDownloadLimit = 25s;
constexpr int64_t kDefaultIntervalMinutes = 6 * 60;

// Panels put the token into the query or make it the last part of the path.
std::string tokenHash(std::string_view address) {
  const auto url = Url::Parse(Trim(address));
  if (!url) return {};
  const std::string_view lastPart = Split(Trim(url->Path, "/"), "/").back();
  const std::string token = QueryValue(url->Query, "token").value_or(std::string(lastPart) + url->Query);
  return token.empty() ? "" : crypto::Sha256Hex(token).substr(0, 16);
}

// The panel's figures, overruled by the header "upload=1; download=2; total=3; expire=4".
State usage(const panel::SubscribeInfo& info, std::string_view header) {
  State state{.Upload = info.u.Int(),
              .Download = info.d.Int(),
              .Total = info.transfer_enable.Int(),
              .Expire = info.expired_at.Int()};
  const std::pair<std::string_view, int64_t&> figures[] = {{"upload", state.Upload},
                                                           {"download", state.Download},
                                                           {"total", state.Total},
                                                           {"expire", state.Expire}};
  for (const std::string_view entry : Split(header, ";")) {
    const auto pair = Cut(entry, "=");
    for (const auto& [name, figure] : figures) {
      if (pair && EqualFold(Trim(pair->first), name))
        figure = panel::Num::From(json::Value(pair->second)).Int();
    }
  }
  return state;
}

struct Download {
  sub::Parsed Parsed;
  std::string UserInfo;
};

Result<Download> download(netx::Stack& stack, const Context& ctx, const std::string& address,
                          const std::string& userAgent) {
  const netx::Outcome response = stack.Do(ctx, {.URL = address,
                                                .Headers = {{"User-Agent", userAgent}},
                                                .Timeout = kDownloadLimit,
                                                .MaxBytes = sub::kMaxSubscriptionBytes});
  if (!response && response.error().Why == netx::Failure::Kind::TooLarge) return Refuse("订阅内容过大");
  if (!response) return Fail(panel::Unreachable(address, response.error()));
  if (!response->OK()) return Fail(panel::RequestFailed(response->Status));
  auto parsed = sub::Parse(response->Body);
  if (!parsed) return Fail(parsed.error());
  return Download{*std::move(parsed), response->Header("subscription-userinfo")};
}

}  // namespace

Repo::Repo(const tenant::Config& tenant, store::Store& store, netx::Stack& stack, panel::API& api,
           panel::Remote& remote, Clock& clock, std::function<void(const std::string&)> warn)
    : tenant_(tenant),
      stack_(stack),
      api_(api),
      remote_(remote),
      clock_(clock),
      warn_(std::move(warn)),
      shelf_(store) {}

Result<bool> Repo::Update(const Context& ctx, bool forced) {
  const uint64_t generation = shelf_.Generation();
  if (!beginUpdate(ctx, forced)) return forced ? Refuse("节点更新超时，请重试") : Result<bool>(false);
  const Defer end([this] {
    const std::lock_guard lock(mutex_);
    updating_ = false;
    updateEnded_.notify_all();
  });
  Result<bool> stored = update(ctx, generation);
  return generation == shelf_.Generation() ? stored : false;
}

bool Repo::beginUpdate(const Context& ctx, bool forced) {
  std::unique_lock lock(mutex_);
  if (!forced && (updating_ || (lastAttempt_ && clock_.Steady() - *lastAttempt_ < kAttemptPause)))
    return false;
  if (!ctx.Wait(lock, updateEnded_, [this] { return !updating_; })) return false;
  updating_ = true;
  lastAttempt_ = clock_.Steady();
  return true;
}

Result<bool> Repo::update(const Context& ctx, uint64_t generation) {
  const auto info = api_.Subscribe(ctx);
  if (!info) return Fail(info.error());
  if (std::string reason = info->UnavailableReason(UnixSeconds(stack_.Now())); !reason.empty()) {
    return Refuse(std::move(reason), protocol::kKindAccount);
  }
  const auto url = Url::Parse(Trim(info->subscribe_url));
  if (!url || !url->IsHttp()) return Fail(panel::Malformed("bad subscribe_url"));

  // The error of the panel's own address is the one that tells the user most.
  Result<Download> fetched = download(stack_, ctx, url->Origin() + url->Target(), tenant_.SubscribeUserAgent);
  for (const Url& mirror : mirrors()) {
    if (fetched || ctx.Done() || mirror.Origin() == url->Origin()) continue;
    if (auto other = download(stack_, ctx, mirror.Origin() + url->Target(), tenant_.SubscribeUserAgent)) {
      fetched = std::move(other);
    }
  }
  if (!fetched) return Fail(fetched.error());

  subrepo::State state = usage(*info, fetched->UserInfo);
  state.UpdatedAt = UnixSeconds(clock_.Now());
  state.TokenHash = tokenHash(info->subscribe_url);
  const std::string warning = fetched->Parsed.Warning();
  const Result<bool> stored = shelf_.Put(generation, std::move(fetched->Parsed.Profile), std::move(state));
  if (!stored)
    return Fail(Error{.Message = "节点保存失败", .Cause = stored.error().Message, .ForUser = true});
  if (*stored && !warning.empty()) warn_(warning);
  return stored;
}

bool Repo::IsDue() const {
  const int64_t minutes = remote_.Get().node_update_interval.Int();
  const int64_t age = SaturatingSub(UnixSeconds(clock_.Now()), State().UpdatedAt);
  // An update from the future means that the clock has been set back.
  return age < 0 || age / 60 >= (minutes > 0 ? minutes : kDefaultIntervalMinutes);
}

bool Repo::SubscriptionChanged(std::string_view address) const {
  const subrepo::State state = State();
  return !state.Nodes.empty() && !state.TokenHash.empty() && tokenHash(address) != state.TokenHash;
}

std::vector<std::string> Repo::SubscriptionHosts() const {
  std::vector<std::string> hosts;
  for (const Url& mirror : mirrors()) hosts.push_back(mirror.Host);
  return hosts;
}

std::vector<Url> Repo::mirrors() const {
  std::vector<std::string> addresses = tenant_.SubscribeURLs;
  addresses.push_back(remote_.Get().subscribe_domain);
  std::vector<Url> urls;
  for (const std::string& address : addresses) {
    const auto url =
        Url::Parse(fmt::format("{}{}", address.contains("://") ? "" : "https://", Trim(address)));
    if (url && url->IsHttp()) urls.push_back(*url);
  }
  return urls;
}

}  // namespace fenwa::subrepo
