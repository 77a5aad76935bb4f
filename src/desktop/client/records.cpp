/*
 * Holds the logic of the records that needs more than a line: searching their lists and turning
 * their numbers into translated text for display. The searches return copies, which stay valid
 * when the record changes or goes away.
 */
#include <algorithm>

#include <QUuid>

#include "desktop/client/connection_records.h"
#include "desktop/client/settings_records.h"
#include "desktop/client/shop_records.h"
#include "desktop/client/wallet_records.h"
#include "desktop/i18n/format.h"
#include "desktop/i18n/l.h"

namespace fenwa::desktop {
namespace {

template <class T>
std::optional<T> firstOf(const QList<T>& list, auto matches) {
  // The first match wins, so the order of the list decides between several.
  const auto found = std::ranges::find_if(list, matches);
  return found == list.end() ? std::nullopt : std::optional(*found);
}

}  // namespace

std::optional<NodeMeta> NodeList::find(const QString& tag) const {
  return firstOf(nodes, [&](const NodeMeta& node) { return node.tag == tag; });
}

QString newRecordId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

std::optional<PlanPeriod> StorePlan::fromPrice() const {
  return firstOf(periods, [](const PlanPeriod& period) { return period.key != kResetPeriod; });
}

std::optional<PlanPeriod> StorePlan::resetPrice() const {
  return firstOf(periods, [](const PlanPeriod& period) { return period.key == kResetPeriod; });
}

QString PayMethod::label() const {
  return fee_percent > 0 ? name + "（手续费 %s%%）"_t(Format::trimmed(fee_percent, 2)).str() : name;
}

QString Order::title() const {
  const QString plan = Format::plainName(plan_name);
  return period_label.isEmpty() || period == "deposit" ? plan : plan + " · " + L::translate(period_label);
}

QString Order::statusText(qint64 status) {
  // The position is the status, in step with the predicates of Order: 2 gives "已取消", while 5 or -1
  // falls outside and gives "未知".
  const QList<Phrase> names{"待支付"_t, "开通中"_t, "已取消"_t, "已完成"_t, "已折抵"_t};
  return names.value(status, "未知"_t);
}

// A reward that is zero, false or empty yields no line. Added traffic and a traffic reset share a
// label, so two lines may begin alike.
QList<RewardLine> GiftRewards::lines() const {
  QList<RewardLine> lines;
  if (balance > 0) lines.append({"账户余额"_t, "+ " + Format::money(balance)});
  if (traffic_bytes > 0) lines.append({"流量"_t, "+ " + Format::bytes(traffic_bytes)});
  if (expire_days > 0) lines.append({"订阅时长"_t, "+ " + "%d 天"_t(expire_days)});
  if (device_limit > 0) lines.append({"设备数"_t, "+ " + QString::number(device_limit)});
  if (reset_traffic) lines.append({"流量"_t, "重置本周期流量"_t});
  if (!plan_name.isEmpty()) {
    // With plan_days at 0 the line shows the plan's name alone, without a number of days.
    const Text days = plan_days > 0 ? " · " + "%d 天"_t(plan_days) : Text();
    lines.append({"套餐"_t, Format::plainName(plan_name) + days});
  }
  return lines;
}

}  // namespace fenwa::desktop
