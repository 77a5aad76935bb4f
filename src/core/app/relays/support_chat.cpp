#include "core/app/relays/support_chat.h"

#include <algorithm>

#include "base/url.h"
#include "core/netx/answering.h"
#include "core/panel/support_pages.h"

namespace fenwa::app {
namespace {

constexpr Duration kChoiceLifetime = 300s;
constexpr Duration kBackgroundProbeLimit = 10s;
constexpr Duration kOpeningProbeLimit = 6s;  // The desktop application waits 10 s for the answer.

}  // namespace

SupportOpen SupportChat::Chosen() {
  const Pages pages = currentPages();
  if (pages.empty()) return {};
  return describe(pages, pages.size() == 1 ? pages.front() : remembered(pages));
}

SupportOpen SupportChat::Open(const Context& ctx) {
  const Pages pages = currentPages();
  if (pages.size() < 2) return Chosen();
  {
    const std::lock_guard lock(mutex_);
    probing_ = true;
  }
  return describe(pages, probe(ctx.WithTimeout(kOpeningProbeLimit), pages));
}

SupportChat::Pages SupportChat::currentPages() const {
  return panel::SupportPages(tenant_.SupportType, tenant_.SupportValue, remote_.Get().support);
}

std::string SupportChat::remembered(const Pages& pages) {
  const std::lock_guard lock(mutex_);
  const bool known = probed_ == pages;
  if (!probing_ && (!known || clock_.Steady() - probedAt_ > kChoiceLifetime)) {
    probing_ = tasks_.Go(
        [this, pages](const Context& ctx) { probe(ctx.WithTimeout(kBackgroundProbeLimit), pages); });
  }
  return known ? chosen_ : pages.front();
}

std::string SupportChat::probe(const Context& ctx, const Pages& pages) {
  std::string page =
      netx::FirstAnswering(ctx, pages, [this](const Context& check, const std::string& address) {
        return netx::ChatAnswers(stack_, check, address);
      });
  if (page.empty()) page = pages.front();

  const std::lock_guard lock(mutex_);
  probed_ = pages;
  chosen_ = page;
  probedAt_ = clock_.Steady();
  probing_ = false;
  return page;
}

SupportOpen SupportChat::describe(const Pages& pages, std::string chosen) const {
  SupportOpen answer;
  answer.URL = std::move(chosen);
  answer.Key = pages.front();
  // Only a Chatwoot widget runs on the tenant's own servers, which the pins describe.
  if (!pages.front().contains("/widget?")) return answer;
  for (const auto& page : pages) {
    std::string host = HostOf(page);
    if (!host.empty() && std::ranges::count(answer.Hosts, host) == 0) answer.Hosts.push_back(std::move(host));
  }
  answer.Pins = stack_.APIPins();
  return answer;
}

}  // namespace fenwa::app
