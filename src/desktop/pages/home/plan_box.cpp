/*
 * Stacks a top row with the plan's name and two buttons, a line of dates, and a usage block that
 * is built while the account has a plan. The labels and conditions that depend on the account are
 * lambdas that read the model when called, not values taken at build time. The helpers share the
 * split made by hasPlan: titles, dates and click targets follow it, so a change to one branch
 * usually needs the same change in the others.
 */
#include "desktop/pages/home/plan_box.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"
#include "desktop/pages/plan_facts.h"
#include "desktop/pages/plan_name_text.h"

namespace fenwa::desktop {
namespace {

constexpr Font kNote = Font::regular(12);

// False both before an account has arrived and for an account whose state is "none". Code that
// must tell these apart tests model.account() first, as planName and dates do.
bool hasPlan(const AppModel& model) { return model.account() && model.account()->state != "none"; }

QString planName(const AppModel& model) {
  // Without an account, an empty error means the load is still under way, and an error text means
  // that it failed.
  if (!model.account()) return model.accountError().isEmpty() ? "正在获取套餐…"_t : "套餐信息暂不可用"_t;
  return hasPlan(model) ? "我的套餐"_t : "尚未开通套餐"_t;
}

QString renewTitle(const AppModel& model) {
  if (!hasPlan(model)) return "选购套餐"_t;
  return model.account()->no_renew ? "更换套餐"_t : "续费套餐"_t;
}

QString dates(const AppModel& model) {
  // With no account the line carries the load error, which is an empty string while there is none.
  if (!model.account()) return model.accountError();
  if (!hasPlan(model)) return "选购后即可连接全部节点"_t;
  const Account& account = *model.account();
  QString expiry =
      account.expired_at < 1 ? "长期有效"_t.str() : "到期  %s"_t(Format::date(account.expired_at)).str();
  // A negative reset_day leaves out the reset phrase, 0 reads as today, and 3 reads as "重置  3 天后".
  if (account.reset_day < 0) return expiry;
  // Whole phrases rather than a caption and resetText(), so that each language may order the words its own
  // way.
  const QString reset =
      account.reset_day == 0 ? "重置  今天"_t.str() : "重置  %d 天后"_t(account.reset_day).str();
  return expiry + "    " + reset;
}

View nameButton(AppModel& model) {
  // Shared, because the underline condition and the hover handler both outlive this call and must
  // see the same flag.
  const auto hovered = std::make_shared<QProperty<bool>>(false);
  const View name = PlanNameText([&model] { return model.account(); }, [&model] { return planName(model); },
                                 17, [&model, hovered] { return hovered->value() && model.account(); });
  const auto showDetails = [&model] {
    // Decided at the click, so a button built before the plan was bought still leads to the right
    // page.
    hasPlan(model) ? model.push(to::Traffic{}) : model.navigate(Page::store);
  };
  return pressable(name, showDetails)
      .named("plan")
      .tooltip("查看套餐详情"_t)
      .onHover([hovered](bool now) { *hovered = now; })
      .enabled([&model] { return model.account().has_value(); });
}

View resetButton(AppModel& model) {
  const auto offered = [&model] { return trafficResetOffered(model); };
  return button("重置流量"_t, SoftButtonStyle, [&model] { resetTraffic(model); })
      .named("resetTraffic")
      .visible(offered);
}

View renewButton(AppModel& model) {
  // Splits on hasPlan just as renewTitle does, so that title and action agree. no_renew changes
  // the title alone, and the click still goes to renew.
  const auto buy = [&model] { hasPlan(model) ? renew(model) : model.navigate(Page::store); };
  return button([&model] { return renewTitle(model); }, SoftButtonStyle, buy)
      .named("renew")
      .visible([&model] { return model.account().has_value(); });
}

// Only for an account with a plan.
View usage(const AppModel& model) {
  // Dereferences the account without a test, so usage must be built only where hasPlan holds, as
  // PlanBox does.
  const auto account = [&model] { return *model.account(); };
  const View amounts =
      row({.spacing = 0, .align = Align::baseline},
          {label("已用 "_t, kNote, Theme::secondary),
           label([account] { return Format::gb(account().used); }, Font::semibold(16)),
           label(" GB", Font::medium(12)), spacer(8),
           label([account] { return "共 %s GB"_t(Format::gb(account().total)); }, kNote, Theme::secondary)});
  // Shown for a state other than "ok", and "expired" is the one state with words of its own. A new
  // state would therefore read as used-up traffic until it gets a case here.
  const View warning =
      label([account] { return account().state == "expired" ? "已过期"_t : "本周期流量已用尽"_t; }, kNote,
            Theme::link);
  return column(
      0, {amounts.above(10), UsageMeter([account] { return usedRatio(account()); }).named("meter").above(8),
          warning.above(6).visible([account] { return account().state != "ok"; })});
}

}  // namespace

View PlanBox(AppModel& model) {
  return column(0, {row({nameButton(model), spacer(), resetButton(model), renewButton(model)}),
                    label([&model] { return dates(model); }, kNote, Theme::secondary, {.lines = 3})
                        .named("dates")
                        .above(8),
                    when([&model] { return hasPlan(model); }, [&model] { return usage(model); })})
      .named("planBox");
}

}  // namespace fenwa::desktop
