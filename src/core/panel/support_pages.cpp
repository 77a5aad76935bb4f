#include "core/panel/support_pages.h"

#include <algorithm>

#include "base/text.h"
#include "base/url.h"
#include "protocol/support_chat.h"

namespace fenwa::panel {
namespace {

std::vector<std::string> pagesOf(const SupportConfig& support) {
  const std::string type = Lower(Trim(support.type));
  const std::string websiteId = QueryEscape(Trim(support.website_id));
  if (type == "crisp" && !websiteId.empty()) {
    return {"https://" + protocol::ChatHost() + "/chat/embed/?website_id=" + websiteId};
  }
  const std::string token = QueryEscape(Trim(support.token));
  if (type != "chatwoot" || token.empty() || Trim(support.base_url).empty()) return {};

  std::vector<std::string> bases = support.backup_urls;
  bases.insert(bases.begin(), support.base_url);
  std::vector<std::string> pages;
  for (const std::string& written : bases) {
    const std::string base(Trim(Trim(written), "/"));
    const auto url = Url::Parse(base);
    std::string page = base + "/widget?website_token=" + token + "#/messages";
    if (url && url->IsHttp() && std::ranges::count(pages, page) == 0) pages.push_back(std::move(page));
  }
  return pages;
}

// The tenant's value is a website id, or "base, base…|token".
SupportConfig fromTenant(std::string_view type, std::string_view value) {
  SupportConfig support{.type = std::string(type), .website_id = std::string(value)};
  if (const auto parts = Cut(value, "|")) {
    std::string bases(parts->first);
    for (const char* separator : {",", ";", "，", "\u3000"}) bases = ReplaceAll(bases, separator, " ");
    for (const std::string_view base : Fields(bases)) {
      (support.base_url.empty() ? support.base_url : support.backup_urls.emplace_back()) = base;
    }
    support.token = parts->second;
  }
  return support;
}

}  // namespace

std::vector<std::string> SupportPages(std::string_view type, std::string_view value,
                                      const SupportConfig& remote) {
  std::vector<std::string> pages = pagesOf(remote);
  return pages.empty() ? pagesOf(fromTenant(type, value)) : pages;
}

}  // namespace fenwa::panel
