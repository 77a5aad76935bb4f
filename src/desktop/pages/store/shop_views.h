#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

// What the pages of the store have in common.
namespace fenwa::desktop {

// A row for an amount that is taken off, left out while the amount is below one cent.
View deductionRow(Text key, Value<qint64> cents);

// What the order cost in all, the part paid from the balance included.
qint64 fullAmount(const Order& order);
QString plainTitle(const Order& order);
View statusChip(const Order& order);
View orderTitle(const Order& order);
// Some lines about an order, and beside them its amount under a caption.
View orderHeader(const Views& lines, Text caption, qint64 cents, double amountSize);

// "Loading", or the error and a button to try again.
View loadingCard(const QString& icon, Text loading, Text failed, Text error, Action retry);

// The card of a page that shows one order.
View singleCard(View content);

View planDescription(AppModel& model, const StorePlan& plan);
View methodTiles(const QList<PayMethod>& methods, TwoWay<qint64> chosen);

}  // namespace fenwa::desktop
