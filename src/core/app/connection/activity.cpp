#include "core/app/connection/activity.h"

#include <algorithm>

#include "base/ip.h"
#include "base/text.h"
#include "core/config/tags.h"

namespace fenwa::app {
namespace {

constexpr size_t kMaxItems = 300;

std::string_view fileName(std::string_view path) { return path.substr(path.rfind('/') + 1); }

bool isBeneathAny(std::string_view host, const std::vector<std::string>& domains) {
  const std::string dotted = "." + Lower(host);
  return std::ranges::any_of(
      domains, [&](const std::string& domain) { return dotted.ends_with("." + Lower(domain)); });
}

std::string routeOf(const proxy::ConnectionInfo& connection) {
  std::vector<std::string> hops = connection.Chain;
  if (hops.empty()) hops.push_back(connection.Outbound);
  std::erase_if(hops,
                [](const std::string& tag) { return tag.empty() || tag.starts_with(config::kOwnPrefix); });
  return hops.empty() ? "直连" : Join(hops, " → ");
}

}  // namespace

std::vector<ConnItem> ListActivity(const proxy::ConnectionLists& connections, std::string_view ownProgram,
                                   const std::vector<std::string>& ownHosts) {
  std::vector<ConnItem> items;
  const auto add = [&](const proxy::ConnectionInfo& connection, bool live) {
    const proxy::Metadata& meta = connection.Meta;
    const std::string_view process = fileName(connection.ProcessPath);
    const std::string host = meta.Domain.empty() ? meta.Destination.Host() : meta.Domain;
    if (EqualFold(process, fileName(ownProgram)) || isBeneathAny(host, ownHosts)) return;
    items.push_back({.ID = connection.Id,
                     .Host = HostPort{host, meta.Destination.Port}.String(),
                     .Network = meta.Transport == proxy::Network::Tcp ? "tcp" : "udp",
                     .Protocol = meta.Protocol,
                     .Process = std::string(process),
                     .Route = routeOf(connection),
                     .Up = connection.Bytes.Up,
                     .Down = connection.Bytes.Down,
                     .CreatedAt = UnixMillis(connection.Start),
                     .Live = live});
  };
  // Live for as long as the engine holds it: a client that has only finished sending may still be reading.
  for (const proxy::ConnectionInfo& connection : connections.Open) add(connection, true);
  for (const proxy::ConnectionInfo& connection : connections.Closed) add(connection, false);

  std::ranges::stable_sort(items, std::greater(),
                           [](const ConnItem& item) { return std::pair(item.Live, item.CreatedAt); });
  if (items.size() > kMaxItems) items.resize(kMaxItems);
  return items;
}

}  // namespace fenwa::app
