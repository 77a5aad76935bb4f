/*
 * Lays out the settings as cards for connection, appearance, network and help. Rows made with
 * stored() read and write the model's settings directly. The login item belongs to the system and
 * the lasting connection to the core, so the page holds a copy of each and takes it anew from the
 * owner after a change. The subtitles for rules and chains come from the advanced settings, which
 * the constructor starts to load.
 */
#include "desktop/pages/settings/settings_page.h"

#include "desktop/design/design.h"
#include "desktop/i18n/l.h"
#include "desktop/pages/settings/lan_row.h"

namespace fenwa::desktop {
namespace {

// Binds a control to one setting. Both lambdas hold references, so the setting must outlive the
// control, as those in the setting namespace do; a temporary would dangle.
template <class T>
TwoWay<T> stored(AppModel& model, const Setting<T>& setting) {
  return {[&model, &setting] { return model.settings().get(setting); },
          [&model, &setting](const T& value) { model.settings().set(setting, value); }};
}

Text rulesSub(const AdvancedSettings& settings) {
  return settings.custom_rules.isEmpty() ? Text("默认规则 · 可添加自定义"_t)
                                         : "%d 条自定义规则"_t(settings.custom_rules.size());
}

Text chainSub(const AdvancedSettings& settings) {
  // The common switch is asked first, because each chain keeps its own flag while all are off. Two
  // enabled chains with chain_enabled false count as 0, and the row shows the general text.
  const auto enabled =
      settings.chain_enabled ? std::ranges::count(settings.chains, true, &ChainRule::enabled) : 0;
  return enabled > 0 ? "%d 条出口规则已启用"_t(enabled) : Text("为节点绑定自己的出口"_t);
}

View appearanceCard(AppModel& model) {
  const Options themes{{"system", "跟随系统"_t}, {"light", "浅色"_t}, {"dark", "深色"_t}};
  Options languages;
  for (const auto& [code, title] : L::choices()) languages.push_back({code, title});
  return card(dividedColumn(
      {LookPickerRow("sun.max", "外观"_t, themes, stored(model, setting::kTheme)).named("theme"),
       LookPickerRow("globe", "语言"_t, languages, stored(model, setting::kLanguage)).named("language")}));
}

View networkCard(AppModel& model) {
  // Default settings stand in until the state is loaded, so both rows then read as if no rule and
  // no chain existed. The state is read at each call, which lets the subtitles follow it.
  const auto settings = [&model] { return model.advanced().state().value_or(AdvancedState()).settings; };
  return card(dividedColumn({
      LookRow(
          "square.grid.2x2", "路由规则"_t, [settings] { return rulesSub(settings()); },
          [&model] { model.push(to::Rules{}); })
          .named("rules"),
      LookRow(
          "link", "链式代理"_t, [settings] { return chainSub(settings()); },
          [&model] { model.push(to::Chains{}); })
          .named("chains"),
  }));
}

View helpCard(AppModel& model) {
  return card(dividedColumn({
      LookRow("doc.text", "异常日志"_t, "连接出问题时复制给客服"_t, [&model] { model.push(to::Logs{}); })
          .named("logs"),
      LookRow("info.circle", "关于 %s"_t([&model] { return model.appName(); }), "版本、官网与服务条款"_t,
              [&model] { model.dialogs().show(to::About{}); })
          .named("about"),
  }));
}

}  // namespace

// startsAtLogin_ asks loginItem_ for its value, so loginItem_ must stay declared before it in the
// class: members are initialised in the order of their declaration, not of this list.
SettingsPage::SettingsPage(AppModel& model)
    : model_(model),
      loginItem_(model.environment().bundle.identifier.toStdString()),
      startsAtLogin_(loginItem_.Enabled()) {
  const auto section = [](Text heading, View content) {
    return column(0, {SectionHeading(std::move(heading)), content});
  };
  column(this, {PageScaffold(LookPageHeader("软件设置"_t),
                             column(18, {section("连接与启动"_t, connectionCard()),
                                         section("外观与语言"_t, appearanceCard(model)),
                                         section("网络与代理"_t, networkCard(model)), helpCard(model)}),
                             680)});
  model.advanced().load();
  // keep_ holds a default state until the core answers. The row for it looks at the supported flag
  // of that state to decide whether it is visible.
  model.request(this, model.core().keepConnected()).quiet().then([this](const KeepConnectedState& state) {
    keep_ = state;
  });
}

// The switches for login and lasting connection call setters of this page instead of binding to a
// property, because their owner can refuse the change.
View SettingsPage::connectionCard() {
  return card(dividedColumn({
      LookSwitchRow("bolt", "自动连接"_t, "打开后连接上次使用的节点"_t, stored(model_, setting::kAutoConnect))
          .named("autoConnect"),
      LookSwitchRow("power", "开机启动"_t, "登录 Mac 后在菜单栏中启动并自动连接"_t,
                    {startsAtLogin_, [this](bool on) { setLoginItem(on); }})
          .named("loginItem"),
      LookSwitchRow("lock.shield", "始终保持连接"_t,
                    "退出软件、重启电脑、断网或切换网络后自动恢复连接，点「断开」才会断开"_t,
                    {[this] { return keep_.value().enabled; }, [this](bool on) { setKeep(on); }})
          .named("keep")
          .visible([this] { return keep_.value().supported; }),
      new LanRow(model_),
  }));
}

void SettingsPage::setLoginItem(bool on) {
  if (const auto changed = loginItem_.Set(on); !changed)
    model_.show("设置开机启动失败：%s"_t(QString::fromStdString(changed.error().Message)));
  // Read back whether or not Set() succeeded, so that the property holds what is in force and not
  // what was asked for.
  startsAtLogin_ = loginItem_.Enabled();
}

// keep_ takes the state from the core's answer and not the wish in on; after a failure it keeps
// its old value.
void SettingsPage::setKeep(bool on) {
  model_.request(this, model_.core().setKeepConnected(on)).then([this](const KeepConnectedState& state) {
    keep_ = state;
  });
}

}  // namespace fenwa::desktop
