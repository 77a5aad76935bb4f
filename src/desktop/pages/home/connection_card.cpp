/*
 * Shows the connection's state and controls, with each text, colour and visibility computed from
 * the model when it is read. The upper part holds the power button, the status texts and the plan;
 * the strip below holds the rates, the method button and the mode switch. The text methods at the
 * end decide the wording by testing the connection before the account, so plan trouble is
 * mentioned only while disconnected. `narrow_` is the card's only state of its own: resizing sets
 * it, and the strip adapts its gaps and captions.
 */
#include "desktop/pages/home/connection_card.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/home/connection_mode_dialog.h"
#include "desktop/pages/home/plan_box.h"
#include "desktop/pages/home/power_button.h"

namespace fenwa::desktop {
namespace {

constexpr int kNarrowBelow = 640;

}  // namespace

ConnectionCard::ConnectionCard(AppModel& model) : model_(model) {
  // The power button brings part of the space around it, for its shadow.
  constexpr int kHalo = PowerButton::kHalo;
  // The halo is subtracted from the gap and the paddings around the button, so the distance to the
  // visible button stays 18 or 22. It must not exceed 18, or these would become negative.
  const View status = row(18 - kHalo, {View(new PowerButton(model)).named("power"), statusTexts()}).grow();
  const View upper = row(0, {status.padding(0, 18 - kHalo), verticalDivider().padding(24, 18),
                             PlanBox(model).padding(0, 18).grow()});
  setSurface(kCardSurface);
  column(this, {upper.padding(22 - kHalo, 0, 22, 0), CardDivider(), strip()});
}

// A width of exactly 640 still counts as wide.
void ConnectionCard::resizeEvent(QResizeEvent*) { narrow_ = width() < kNarrowBelow; }

View ConnectionCard::statusTexts() const {
  // Turns a pair of colours into a function that picks one by the connection each time it is
  // called. The colours are copied, as the function outlives this call.
  const auto whenConnected = [this](Color on, Color off) {
    return [=, this] { return model_.connected() ? on : off; };
  };
  const Text line = [this] { return statusLine(); };
  const Text state = [this] { return stateText(); };
  const Text region = [this] { return subRegion(); };
  const Text node = [this] { return subText(); };
  const auto hasRegion = [region] { return !region.isEmpty(); };
  return column(
      2,
      {row(6,
           {statusDot(whenConnected(Theme::online, Theme::faint)),
            label(line, Font::medium(12), whenConnected(Theme::good, Theme::secondary)).named("statusLine")}),
       label(state, Font::semibold(30), Theme::text, {.minScale = 0.55}).named("state"),
       row(7, {FlagView(region, 18, 13).named("flag").visible(hasRegion),
               label(node, Font::regular(12), Theme::secondary, {.lines = 2})
                   .named("node")
                   .tooltip(node)
                   .maxWidth(260)})});
}

View ConnectionCard::strip() const {
  const auto roomy = [this] { return !narrow_; };
  const auto idle = [this] { return !model_.busy(); };
  // Choosing a mode applies it together with the node selected now, so the node is kept.
  // `NodeGrid::activate` does the reverse and keeps the mode.
  const TwoWay<QString> mode{
      [this] { return model_.mode(); },
      [this](const QString& value) { model_.applyChoice(model_.nodes().selected, value); }};
  const View down = rate("arrow.down", &AppModel::downRate, "%s 下载"_t).named("downRate");
  const View up = rate("arrow.up", &AppModel::upRate, "%s 上传"_t).named("upRate");
  const View modes = Segmented({{kRuleMode, "规则"_t}, {kGlobalMode, "全局"_t}}, mode, 74);
  // The doubled gaps widen the strip when there is room: 14 between the rates grows to 14 + 18 =
  // 32, and 10 before the method button to 20.
  return row(0, {down, gap(14), gap(18).visible(roomy), up, gap(10), gap(10).visible(roomy),
                 methodButton().enabled(idle), spacer(8), modes.enabled(idle)})
      .padding(22, 0, 18, 0)
      .background(Surface{.fill = Theme::surfaceTint})
      .height(54);
}

View ConnectionCard::rate(const QString& icon, double (AppModel::*bytesPerSecond)() const,
                          const Phrase& caption) const {
  // While disconnected the rate is shown as 0, whatever the model last measured.
  const auto shown = [=, this] { return Format::rate(model_.connected() ? (model_.*bytesPerSecond)() : 0); };
  const auto rateUnit = [=, this]() -> QString {
    // English and Japanese captions take more room, so a narrow card shows the bare unit in these
    // languages; the arrow still tells the direction.
    const bool wordy = L::current() == L::Lang::en || L::current() == L::Lang::ja;
    return wordy && narrow_ ? shown().unit : caption(shown().unit).str();
  };
  return row(0, {symbol(icon, Font::regular(12), Theme::secondary), gap(6),
                 label([shown] { return shown().number; }, Font::semibold(13).tabular()).hug(), gap(4),
                 label(rateUnit, Font::regular(11), Theme::secondary)});
}

// `strip` disables this button while the model is busy, and the opacity follows the same condition
// here so that it also looks disabled.
View ConnectionCard::methodButton() const {
  const Text method = [this] { return model_.tunMode() ? "虚拟网卡"_t : "系统代理"_t; };
  const auto explain = [this] { model_.showDialog<ConnectionModeDialog>(Dialogs::kWideWidth); };
  const View content = row(0, {symbol("link", Font::regular(12), Theme::link), gap(6),
                               label(method, Font::regular(13), Theme::link), gap(2),
                               symbol("chevron.right", Font::semibold(10), Theme::link)});
  return pressable(content.padding(4, 6), explain, Surface{7})
      .named("method")
      .tooltip("连接方式"_t)
      .opacity([this] { return model_.busy() ? Theme::disabledOpacity : 1; });
}

// Someone who is connected is not told about the plan here, whatever its state.
bool ConnectionCard::lacksPlan() const { return !model_.connected() && model_.accountState() != "ok"; }

// Empty when no node has the selected tag, as with the automatic choice, whose tag is empty. The
// callers then fall back to the automatic pick.
std::optional<NodeMeta> ConnectionCard::selected() const { return model_.nodeMeta(model_.nodes().selected); }

QString ConnectionCard::stateText() const {
  // Busy is tested first: being busy while connected means a switch, and while disconnected a
  // first connection.
  if (model_.busy()) return model_.connected() ? "正在切换…"_t : "正在连接…"_t;
  return model_.connected() ? "已连接"_t : "未连接"_t;
}

QString ConnectionCard::statusLine() const {
  if (model_.connected()) return "连接正常"_t;
  // Any state other than these three reads as ready, so a new account state needs a line here.
  const QString state = model_.accountState();
  if (state == "none") return "尚未开通套餐"_t;
  if (state == "expired") return "套餐已到期"_t;
  return state == "exhausted" ? "流量已用尽"_t : "准备就绪"_t;
}

QString ConnectionCard::subRegion() const {
  if (lacksPlan()) return {};
  // The selected node comes first, then the automatic pick, then a blank `NodeMeta` whose empty
  // region hides the flag.
  return selected().value_or(model_.autoShown().value_or(NodeMeta())).region;
}

QString ConnectionCard::subText() const {
  // Someone without a plan is told to buy one; the other states share the advice to renew or
  // reset.
  if (lacksPlan()) {
    return model_.accountState() == "none" ? "开通有效套餐并同步节点后即可连接"_t
                                           : "续费或重置流量后即可恢复连接"_t;
  }
  if (const auto node = selected()) return Format::displayName(node->tag);
  if (const auto node = model_.autoShown()) return "自动选择"_t + " · " + Format::displayName(node->tag);
  return "自动选择 · 优先使用低延迟节点"_t;
}

}  // namespace fenwa::desktop
