#include <algorithm>
#include <optional>

#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/engine/runtime.h"
#include "proxy/outbound/types.h"
#include "proxy/outbound/url_test.h"

namespace fenwa::proxy {
namespace {

constexpr Duration kDefaultInterval = 3min;
constexpr Duration kRetestAfterFailure = 10s;
constexpr Duration kTestTimeout = 5s;
// The member in use stays unless another is faster by more than this.
constexpr Duration kTolerance = 50ms;

// Sends everything through the member in use.
class Group : public Outbound {
 public:
  Group(const OutboundOptions& options, const Runtime& runtime) : Outbound(options) {
    for (const std::string& tag : options.Members) members_.push_back(runtime.FindOutbound(tag));
    current_ = members_.front();
  }

  Task<Result<StreamPtr>> Dial(Address destination) override {
    return current_->Dial(std::move(destination));
  }
  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    return current_->DialPackets(std::move(destination));
  }
  Outbound* Current() override { return current_; }

 protected:
  std::vector<Outbound*> members_;
  Outbound* current_;
};

class Selector final : public Group {
 public:
  using Group::Group;

  bool Select(std::string_view member) override {
    const auto found = std::ranges::find(members_, member, &Outbound::Tag);
    if (found == members_.end()) return false;
    current_ = *found;
    return true;
  }
};

// Uses the member that answers first. It tests only while it is in use: when a dial finds the last result too
// old, or fails.
class UrlTestGroup final : public Group {
 public:
  UrlTestGroup(const OutboundOptions& options, Runtime& runtime)
      : Group(options, runtime),
        url_(options.Url),
        interval_(options.IntervalSeconds > 0 ? std::chrono::seconds(options.IntervalSeconds)
                                              : kDefaultInterval),
        runtime_(runtime) {}

  Task<Result<StreamPtr>> Dial(Address destination) override {
    testIfOlder(interval_);
    auto stream = co_await Group::Dial(std::move(destination));
    if (!stream) testIfOlder(kRetestAfterFailure);
    co_return stream;
  }

  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    testIfOlder(interval_);
    return Group::DialPackets(std::move(destination));
  }

 private:
  struct Round {
    std::vector<Outbound*> answered;  // In the order of their answers.
    Event first;
    TaskGroup probes;
  };

  void testIfOlder(Duration age) {
    const Instant now = std::chrono::steady_clock::now();
    if (tested_ && now - *tested_ < age) return;
    tested_ = now;
    tasks_.Spawn(test());
  }

  Task<> probe(Outbound& member, Round& round) {
    if (const auto time = co_await TestUrl(member, url_, *runtime_.Tls); !time) co_return;
    round.answered.push_back(&member);
    round.first.Set();
  }

  Task<> test() {
    Round round;
    for (Outbound* member : members_) round.probes.Spawn(probe(*member, round));
    co_await Race(round.first.Wait(), Sleep(kTestTimeout));
    if (round.answered.empty()) co_return;
    co_await Sleep(kTolerance);
    if (std::ranges::count(round.answered, current_) == 0) current_ = round.answered.front();
  }

  std::string url_;
  Duration interval_;
  Runtime& runtime_;
  std::optional<Instant> tested_;
  TaskGroup tasks_;
};

}  // namespace

MadeOutbound NewSelector(const OutboundOptions& options, Runtime& runtime) {
  if (options.Members.empty()) return Fail("no members");
  auto selector = std::make_unique<Selector>(options, runtime);
  if (!options.Default.empty() && !selector->Select(options.Default))
    return Fail("the default is not a member");
  return selector;
}

MadeOutbound NewUrlTestGroup(const OutboundOptions& options, Runtime& runtime) {
  if (options.Members.empty()) return Fail("no members");
  return std::make_unique<UrlTestGroup>(options, runtime);
}

}  // namespace fenwa::proxy
