#include "desktop/model/account_store.h"

namespace fenwa::desktop {

Task<> AccountStore::load() {
  askedAt_ = scheduler_.now();
  if (!account()) {
    const auto copy = co_await attempt(core_.cachedAccount());
    if (copy && !account()) account_ = *copy;
  }
  co_await attempt(reload());
}

void AccountStore::loadIfOlderThan(Scheduler::Interval age) {
  if (session_.isSignedIn() && scheduler_.now() - askedAt_ >= age) load();
}

Task<> AccountStore::reload() {
  askedAt_ = scheduler_.now();
  try {
    const Account answer = co_await core_.account();
    account_ = answer;
    error_ = QString();
  } catch (const CoreError& failure) {
    if (session_.endsOn(failure)) throw Dropped();
    error_ = failure.message;
    throw;
  }
}

void AccountStore::clear() {
  account_ = std::nullopt;
  error_ = QString();
}

}  // namespace fenwa::desktop
