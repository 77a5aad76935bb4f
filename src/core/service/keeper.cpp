#include "core/service/keeper.h"

#include <algorithm>

#include "base/json.h"

namespace fenwa::service {
namespace {

constexpr std::string_view kFile = "keepalive.bin";
constexpr Duration kPeriod = 10s;
constexpr Duration kFirstPause = 5s;
constexpr Duration kLongPause = 60s;

// A user who has the feature on.
struct Wish {
  uid_t Uid = 0;
  bool Connected = false;

  void Describe(auto& field) {
    field("uid", Uid, json::kRequired);
    field("connected", Connected);
  }
};

// Answers whether that changed the set.
bool setMember(std::set<uid_t>& users, uid_t uid, bool member) {
  return member ? users.insert(uid).second : users.erase(uid) != 0;
}

}  // namespace

Keeper::Keeper(store::Store& machineStore, Clock& clock, Connect connect)
    : store_(machineStore), clock_(clock), connect_(std::move(connect)) {
  const auto saved = json::Decode<std::vector<Wish>>(store_.ReadProtected(kFile).value_or(""));
  for (const Wish& wish : saved.value_or(std::vector<Wish>())) {
    enabled_.insert(wish.Uid);
    setMember(connected_, wish.Uid, wish.Connected);
  }
  tasks_.Go([this](const Context& ctx) {
    do run(ctx);
    while (clock_.Sleep(ctx, kPeriod));
  });
}

bool Keeper::Enabled(uid_t uid) const {
  const std::lock_guard lock(mutex_);
  return enabled_.contains(uid);
}

Result<> Keeper::SetEnabled(uid_t uid, bool enabled) {
  const std::lock_guard lock(mutex_);
  if (!setMember(enabled_, uid, enabled)) return {};
  const auto saved = saveLocked();
  if (!saved) setMember(enabled_, uid, !enabled);
  return saved;
}

void Keeper::setConnected(uid_t uid, bool connected) {
  const std::lock_guard lock(mutex_);
  // When the file cannot be written the change still holds until the service restarts.
  if (setMember(connected_, uid, connected) && enabled_.contains(uid)) std::ignore = saveLocked();
}

Result<> Keeper::saveLocked() {
  std::vector<Wish> wishes;
  for (const uid_t uid : enabled_) wishes.push_back({uid, connected_.contains(uid)});
  return store_.WriteProtected(kFile, json::Encode(wishes));
}

std::set<uid_t> Keeper::wanted() const {
  const std::lock_guard lock(mutex_);
  std::set<uid_t> users;
  std::ranges::set_intersection(enabled_, connected_, std::inserter(users, users.end()));
  return users;
}

void Keeper::run(const Context& ctx) {
  const std::set<uid_t> users = wanted();
  std::erase_if(retries_, [&](const auto& retry) { return !users.contains(retry.first); });
  for (const uid_t uid : users) {
    Retry& retry = retries_[uid];
    if (ctx.Done() || clock_.Steady() < retry.Due) continue;
    if (connect_(uid, [&] { return wanted().contains(uid); })) {
      retry = {};
      continue;
    }
    if (retry.Pause < kLongPause) retry.Pause = std::max(kFirstPause, retry.Pause * 2);
    retry.Due = clock_.Steady() + retry.Pause;
  }
}

}  // namespace fenwa::service
