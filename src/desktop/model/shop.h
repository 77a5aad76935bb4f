#pragma once

#include "desktop/model/app_model.h"

// What every page that deals in plans and orders needs of the model. Their state is in the memo.
namespace fenwa::desktop {

// The first unpaid order of the list that the memo holds.
std::optional<Order> pendingOrder(AppModel& model);
// Brings that list up to date in the background, without a word about failures.
void refreshPendingOrder(AppModel& model, bool force = false);
// An order was placed, paid or closed: answers that are still on their way are out of date.
void afterOrderChange(AppModel& model);

// Refreshes whatever depends on the plan. The panel takes a while to catch up, so the nodes are fetched
// twice, later; a newer change or a sign-out ends that.
void afterPlanChange(AppModel& model);

// Cancelling also gives back the balance that the order had taken.
Task<> cancelOrder(AppModel& model, QString tradeNo);

// Opens the checkout for the current plan when it can be renewed, and the store otherwise.
void renew(AppModel& model);

bool trafficResetOffered(AppModel& model);
// Asks first, then orders the reset and opens the cashier when it has to be paid.
void resetTraffic(AppModel& model);

}  // namespace fenwa::desktop
