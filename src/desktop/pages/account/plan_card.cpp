#include "desktop/pages/account/plan_card.h"

#include "desktop/design/design.h"
#include "desktop/i18n/l.h"
#include "desktop/model/shop.h"
#include "desktop/pages/plan_facts.h"
#include "desktop/pages/plan_name_text.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);

bool knownWithoutPlan(const AppModel& model) { return model.accountState() == "none"; }

// The account, when it is loaded and has a plan.
std::optional<Account> plan(const AppModel& model) {
  return knownWithoutPlan(model) ? std::nullopt : model.account();
}

QString planName(const AppModel& model) {
  if (model.account()) return knownWithoutPlan(model) ? "尚未开通套餐"_t : "我的套餐"_t;
  return model.accountError().isEmpty() ? "正在获取套餐…"_t.str() : model.accountError();
}

QString renewTitle(const AppModel& model) {
  if (knownWithoutPlan(model)) return "选购套餐"_t;
  return model.account() && model.account()->no_renew ? "更换套餐"_t : "续费套餐"_t;
}

class RefreshAccountButton : public QWidget {
 public:
  explicit RefreshAccountButton(AppModel& model) {
    const auto refresh = [this, &model] {
      if (busy_) return;
      model.request(this, model.reloadAccount()).busy(busy_).commit([&model] {
        model.show("套餐信息已更新"_t);
      });
      refreshPendingOrder(model, true);
    };
    const View face = when(
        busy_, [] { return spinner(14).size(18, 18); },
        [] { return symbol("arrow.clockwise", Font::medium(14), Theme::link).size(18, 18); });
    column(this, {pressable(face.padding(6, 5), refresh, Surface{7}, Surface{7, Theme::accentSoft})
                      .named("refresh")
                      .tooltip("刷新"_t)
                      .accessibleName("刷新"_t)});
  }

 private:
  QProperty<bool> busy_{false};
};

View usageLine(AppModel& model) {
  return row({.spacing = 0, .align = Align::baseline},
             {
                 label([&model] { return plan(model) ? Format::gb(plan(model)->used) : "0"; },
                       Font::semibold(32)),
                 label(
                     [&model] {
                       return plan(model) ? " GB  /  " + Format::gb(plan(model)->total) + " GB" : " GB";
                     },
                     kSmall, Theme::secondary),
                 spacer(),
             })
      .named("usage");
}

View infoLine(AppModel& model, Text caption, Text (*value)(const Account&)) {
  return row(
      {label(std::move(caption), kSmall, Theme::secondary), spacer(),
       label([&model, value] { return plan(model) ? value(*plan(model)) : Text("—"); }, Font::medium(13))});
}

}  // namespace

View AccountPlanCard(AppModel& model) {
  const auto reason = [&model] {
    return model.account() ? L::translate(model.account()->reason) : QString();
  };
  return shopCard(
             column(
                 0,
                 {
                     row({PlanNameText([&model] { return model.account(); },
                                       [&model] { return planName(model); }, 18),
                          spacer(), View(new RefreshAccountButton(model)).hug()}),
                     label("已用流量"_t, kSmall, Theme::secondary).padding(0, 14, 0, 4),
                     usageLine(model),
                     UsageMeter([&model] { return usedRatio(plan(model).value_or(Account())); }, 5)
                         .padding(0, 10, 0, 16),
                     infoLine(model, "到期时间"_t, expiryText).below(8),
                     infoLine(model, "下次重置"_t, resetText),
                     errorText(reason).above(10),
                     row(12, {button("套餐详情"_t, LookWideSecondary, [&model] { model.push(to::Traffic{}); })
                                  .grow(),
                              button([&model] { return renewTitle(model); }, PrimaryButtonStyle.full(),
                                     [&model] {
                                       knownWithoutPlan(model) ? model.navigate(Page::store) : renew(model);
                                     })
                                  .named("renew")
                                  .grow()})
                         .above(18),
                     button("arrow.counterclockwise", "重置流量"_t, LookWideSecondary,
                            [&model] { resetTraffic(model); })
                         .above(10)
                         .visible([&model] { return trafficResetOffered(model); }),
                 }))
      .named("planCard");
}

}  // namespace fenwa::desktop
