#pragma once

#include <atomic>
#include <mutex>
#include <set>

#include "core/app/nodes/node_control.h"
#include "core/config/tags.h"
#include "fixtures.h"

namespace fenwa::app {

// A running engine whose nodes answer at once, with the times that the test dictates.
class FakeNodes final : public NodeControl {
 public:
  using Times = std::map<std::string, uint16_t>;

  bool Running() const override { return IsRunning; }
  int64_t TrafficTotal() const override { return Traffic; }
  std::string Current(const std::string& group) const override {
    const std::lock_guard lock(mutex_);
    return members_.at(group);
  }
  bool Select(const std::string& group, const std::string& tag) override {
    const std::lock_guard lock(mutex_);
    if (!tag.empty()) members_[group] = tag;
    return !tag.empty();
  }
  bool Probe(const Context&, const std::string& tag) override {
    ++Probes;
    if (WhileProbing) WhileProbing(tag);
    return test(tag).has_value();
  }
  UrlTest OpenTests(const std::vector<sub::Node>&, const sub::Profile&, std::string_view) override {
    ++Rounds;
    return [this](const Context&, const std::string& tag) { return test(tag); };
  }

  // No other node answers.
  void Answering(Times times) {
    const std::lock_guard lock(mutex_);
    times_ = std::move(times);
  }
  // The engine has no outbound of these tags.
  void Lacking(std::set<std::string> tags) {
    const std::lock_guard lock(mutex_);
    lacking_ = std::move(tags);
  }

  std::atomic<bool> IsRunning = true;
  std::atomic<int64_t> Traffic = 0;
  std::atomic<int> Probes = 0;
  std::atomic<int> Rounds = 0;
  std::function<void(const std::string& tag)> WhileProbing;

 private:
  Result<uint16_t> test(const std::string& tag) const {
    const std::lock_guard lock(mutex_);
    if (lacking_.contains(tag)) return Fail(kNoOutbound);
    if (!times_.contains(tag)) return Fail("i/o timeout");
    return times_.at(tag);
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> members_{{config::kProxy, config::kAuto}, {config::kAuto, ""}};
  Times times_;
  std::set<std::string> lacking_;
};

inline sub::Node NodeAt(const std::string& tag, const std::string& server = "node.example", int port = 443) {
  return {.Meta = {.Tag = tag},
          .Outbound = {.Type = "trojan", .Tag = tag, .Server = server, .ServerPort = port}};
}

}  // namespace fenwa::app
