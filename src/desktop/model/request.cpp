/*
 * Awaits a call and routes its outcome: a success runs commit and then the owner's handler, a
 * failure goes to onError or the session, and a dropped call runs none of them.
 */
#include "desktop/model/request.h"

namespace fenwa::desktop {

Task<> RequestPlan::carryOut(RequestPlan plan, Task<> call) {
  const auto setBusy = [&plan](bool busy) {
    if (plan.owner && plan.busy) *plan.busy = busy;
  };
  setBusy(true);
  try {
    co_await call;
  } catch (const CoreError& failure) {
    setBusy(false);
    if (!plan.onError) {
      plan.session->report(failure);
    } else if (!plan.session->endsOn(failure) && plan.owner) {
      plan.onError(failure);
    }
    co_return;
  } catch (const Dropped&) {
    setBusy(false);
    co_return;
  }
  setBusy(false);
  if (plan.commit) plan.commit();
  // Tested after commit, which may have destroyed the owner.
  if (plan.owner && plan.then) plan.then();
}

}  // namespace fenwa::desktop
