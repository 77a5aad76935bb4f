#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/tasks.h"
#include "core/panel/remote.h"

namespace fenwa::app {

struct SupportOpen {
  std::string URL;                 // The page to open
  std::string Key;                 // The primary page, which identifies the chat whichever page answers
  std::vector<std::string> Hosts;  // Of a Chatwoot widget's pages
  std::vector<std::string> Pins;   // The certificate pins to accept for those hosts

  void Describe(auto& field) {
    field("url", URL);
    field("key", Key, json::kOmitEmpty);
    field("hosts", Hosts, json::kOmitEmpty);
    field("pins", Pins, json::kOmitEmpty);
  }
};

// Chooses among the tenant's support chat pages: the first that answers, else the primary one.
class SupportChat {
 public:
  SupportChat(const tenant::Config& tenant, panel::Remote& remote, netx::Stack& stack, Clock& clock)
      : tenant_(tenant), remote_(remote), stack_(stack), clock_(clock) {}

  // The remembered choice, without waiting for the network. One that is stale is renewed in the background.
  SupportOpen Chosen();
  // Probes afresh, for the user who opens the chat now.
  SupportOpen Open(const Context& ctx);

 private:
  using Pages = std::vector<std::string>;

  Pages currentPages() const;
  std::string remembered(const Pages& pages);
  std::string probe(const Context& ctx, const Pages& pages);
  SupportOpen describe(const Pages& pages, std::string chosen) const;

  const tenant::Config& tenant_;
  panel::Remote& remote_;
  netx::Stack& stack_;
  Clock& clock_;

  std::mutex mutex_;
  Pages probed_;  // The list that the choice belongs to.
  std::string chosen_;
  Instant probedAt_;
  bool probing_ = false;

  Tasks tasks_;
};

}  // namespace fenwa::app
