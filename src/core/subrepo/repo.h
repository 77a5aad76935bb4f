#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "core/netx/stack.h"
#include "core/subrepo/shelf.h"
#include "core/tenant/config.h"

namespace fenwa::panel {
class API;
class Remote;
}  // namespace fenwa::panel

namespace fenwa::subrepo {

// One user's subscription: fetches it, keeps it and tells when it is stale. A failed update changes nothing.
class Repo {
 public:
  // `warn` takes a line for the user's log.
  Repo(const tenant::Config& tenant, store::Store& store, netx::Stack& stack, panel::API& api,
       panel::Remote& remote, Clock& clock, std::function<void(const std::string&)> warn);

  // Kept in memory after the first call; never null.
  Result<std::shared_ptr<const sub::Profile>> Profile() { return shelf_.Profile(); }
  subrepo::State State() const { return shelf_.State(); }
  // The hex SHA-256 of the stored profile; empty when there is none.
  std::string Fingerprint() { return shelf_.Fingerprint(); }

  // Fetches and stores the subscription, and answers whether it stored one. Forced, it waits for a running
  // update; otherwise it does nothing beside one, or within a minute of the last attempt. An update that
  // Clear overtook stores nothing and answers false, whatever became of its requests.
  Result<bool> Update(const Context& ctx, bool forced);
  bool IsDue() const;
  // Forgets the subscription, without waiting for a running update.
  void Clear() { shelf_.Clear(); }

  // Whether the stored nodes came from another token than that of this subscription address.
  bool SubscriptionChanged(std::string_view address) const;
  // The hosts beside the panel's own that the subscription may be fetched from.
  std::vector<std::string> SubscriptionHosts() const;

 private:
  bool beginUpdate(const Context& ctx, bool forced);
  Result<bool> update(const Context& ctx, uint64_t generation);
  std::vector<Url> mirrors() const;

  const tenant::Config& tenant_;
  netx::Stack& stack_;
  panel::API& api_;
  panel::Remote& remote_;
  Clock& clock_;
  std::function<void(const std::string&)> warn_;
  Shelf shelf_;

  std::mutex mutex_;
  std::condition_variable updateEnded_;
  bool updating_ = false;
  std::optional<Instant> lastAttempt_;
};

}  // namespace fenwa::subrepo
