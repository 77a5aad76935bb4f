/*
 * Asks the core for a release at the start and then every hour, and opens the update dialog when
 * one is to be offered.
 */
#include "desktop/model/update_check.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::hours kPeriod(1);

}  // namespace

void UpdateCheck::start() {
  checkQuietly(true);
  timer_.repeat(kPeriod, [this] { checkQuietly(false); });
}

void UpdateCheck::offer(const UpdateInfo& update) {
  dialogs_.show(to::Update{update}, Dialogs::kWideWidth, update.force);
}

Task<> UpdateCheck::checkQuietly(bool refresh) {
  const auto update = co_await attempt(core_.update(refresh));
  if (!update || !update->available) co_return;
  // The version code is part of the key, so a later release has its own entry and can be offered
  // after an earlier one was.
  const MemoKey<bool> shown{"updateShown-" + QString::number(update->version_code)};
  if (!update->force && memo_.get(shown)) co_return;
  memo_.remember(shown, true);
  if (update->force || !dialogs_.current()) offer(*update);
}

}  // namespace fenwa::desktop
