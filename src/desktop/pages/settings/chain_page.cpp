/*
 * Lists the exit rules under a master switch, and changes them through edits handed to the
 * advanced store. The page builds its content once the store has a state, and the rows look up
 * their rule by id whenever they need it. Switches, menus and dialogs do not alter the shown
 * settings themselves: they pass a function to save, and the views follow the store's state. The
 * rows are rebuilt when the list of ids changes, not when a rule's details do.
 */
#include "desktop/pages/settings/chain_page.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/settings/chain_edit_dialog.h"
#include "desktop/pages/settings/chain_texts.h"
#include "desktop/pages/settings/edits.h"
#include "desktop/pages/settings/loading.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);

// Only once the settings are loaded.
const AdvancedSettings& settingsOf(AppModel& model) { return model.advanced().state()->settings; }

// Any type other than "http" is labelled SOCKS5.
Text exitType(const ChainRule& rule) { return (rule.exit.type == "http" ? "HTTP " : "SOCKS5 ") + "出口"_t; }

// Names at most three nodes. Five entries give the first three and "…", while exactly three give
// no ellipsis.
QString nodePreview(const ChainRule& rule) {
  QStringList names;
  for (const QString& tag : rule.entries.mid(0, 3)) names += Format::displayName(tag);
  return names.join("、") + (rule.entries.size() > 3 ? "…" : "");
}

// Shows the nodes of the rule as it was when the dialog opened. Rows are numbered from 1, with
// tabular digits in a fixed width so that the names line up.
class BoundNodesDialog : public QWidget {
 public:
  BoundNodesDialog(AppModel& model, const ChainRule& rule) {
    const auto nodeRow = [&model](const QString& tag, int index) {
      return row({label(QString::number(index + 1), kSmall.tabular(), Theme::secondary).width(22),
                  nodeLabel(model, tag, nodeSub(model, tag)).grow()})
          .padding(14, 10);
    };
    column(this, {column(12, {DialogTitle("已绑定节点 · %d"_t(rule.entries.size())),
                              label(ruleName(rule) + " · " + exitType(rule), kSmall, Theme::secondary),
                              scrollingUpTo(420, dividedColumn(each(rule.entries, nodeRow)))
                                  .padding(1)
                                  .background(Surface{12, Theme::clear, Theme::border})})
                      .padding(24)});
  }
};

// Dereferences the state, so it must be called after the settings have loaded. An empty `rule`
// makes the dialog add a new one.
void edit(AppModel& model, const std::optional<ChainRule>& rule) {
  model.showDialog<ChainEditDialog>(460, *model.advanced().state(), rule);
}

void save(AppModel& model, AdvancedStore::Edit change) {
  model.request(&model, model.advanced().save(std::move(change)));
}

void setMaster(AppModel& model, bool on) {
  // With no rules there is nothing to switch on, so this opens the dialog and saves nothing.
  // Saving the new rule there sets chain_enabled, and cancelling leaves it off.
  if (on && settingsOf(model).chains.isEmpty()) return edit(model, {});
  save(model, [on](AdvancedSettings& settings) { settings.chain_enabled = on; });
}

// Finds the rule by id inside the edit, in the settings that the store passes in, and not through
// a position or a copy taken earlier. If the rule is gone, nothing changes.
void setEnabled(AppModel& model, const QString& id, bool on) {
  save(model, [id, on](AdvancedSettings& settings) {
    for (ChainRule& rule : settings.chains) {
      if (rule.id == id) rule.enabled = on;
    }
  });
}

void remove(AppModel& model, const QString& id) {
  const auto change = [id](AdvancedSettings& settings) {
    removeById(settings.chains, id);
    // Removing the last rule also turns the master switch off, in line with setMaster, which does
    // not turn it on without a rule.
    if (settings.chains.isEmpty()) settings.chain_enabled = false;
  };
  model.request(&model, model.advanced().save(change)).commit([&model] { model.show("已删除规则"_t); });
}

// Reads the rule afresh, so that its switch keeps the focus when it is used.
View ruleRow(AppModel& model, const QString& id) {
  // Returns a copy, so callers hold no reference into a list that a save may replace.
  const auto rule = [&model, id] {
    const QList<ChainRule>& rules = settingsOf(model).chains;
    const auto found = std::ranges::find(rules, id, &ChainRule::id);
    return found == rules.end() ? ChainRule{id} : *found;
  };
  const auto name = [rule] { return ruleName(rule()); };
  const auto summary = [rule] {
    return exitType(rule()) + " · " + "全部 %d 个节点"_t(rule().entries.size()) + " · " + nodePreview(rule());
  };
  const auto open = [&model, rule] { edit(model, rule()); };
  // A function and not a finished menu, so the entry reads "停用" or "启用" by the state at the time
  // it is built. The captured `enabled` makes the action match the words shown.
  const auto menu = [&model, id, rule, open] {
    const bool enabled = rule().enabled;
    return Menu{{"编辑"_t, open},
                {"查看绑定节点"_t, [&model, rule] { model.showDialog<BoundNodesDialog>(480, rule()); }},
                {enabled ? "停用"_t : "启用"_t, [&model, id, enabled] { setEnabled(model, id, !enabled); }},
                menuSeparator(),
                {.title = "删除"_t, .action = [&model, id] { remove(model, id); }, .destructive = true}};
  };
  // Tells why a rule that is on has no effect: the master switch is off. A disabled rule does not
  // show it.
  const View waiting = LookChip("等待总开关开启"_t, Theme::secondary).visible([&model, rule] {
    return rule().enabled && !settingsOf(model).chain_enabled;
  });
  const View content = row(12, {
                                   LookRowIcon("link"),
                                   column(3, {row({label(name, Font::semibold(14)), waiting, spacer()}),
                                              label(summary, kSmall, Theme::secondary)})
                                       .grow(),
                                   toggleSwitch(name, {[rule] { return rule().enabled; },
                                                       [&model, id](bool on) { setEnabled(model, id, on); }})
                                       .named("enabled-" + id),
                                   symbol("chevron.right", Font::semibold(10), Theme::faint),
                               });
  return LookHoverButton(content.padding(18, 14), open).named("chain-" + id).contextMenu(menu);
}

// Without rules the header drops its add button, because the empty card below offers the same
// action.
View ruleList(AppModel& model, const QStringList& ids) {
  const auto add = [&model] { edit(model, {}); };
  const View header = row({
      column(2, {label("出口规则"_t + "  " + QString::number(ids.size()), Font::medium(13), Theme::secondary),
                 label("每个节点仅绑定一条规则"_t, kSmall, Theme::secondary)})
          .before(2)
          .grow(),
      ids.isEmpty() ? View() : button("添加出口规则"_t, PrimaryButtonStyle.height(36), add),
  });
  return column(
      10,
      {header, ids.isEmpty()
                   ? LookEmpty("link", "还没有出口规则"_t, "先配置出口，再选择使用它的节点。"_t,
                               "添加出口规则"_t, add)
                   : card(dividedColumn(each(ids, [&](const QString& id) { return ruleRow(model, id); })))});
}

View content(AppModel& model) {
  // The ids are the key for rebuilding the list. Flipping a switch or renaming an exit leaves them
  // equal, so the rows stay in place, while adding or removing a rule builds the list anew.
  const auto ids = [&model] {
    QStringList list;
    for (const ChainRule& rule : settingsOf(model).chains) list += rule.id;
    return list;
  };
  const View master = row({
      column(3, {label("启用链式代理"_t, Font::semibold(14)),
                 label("只作用于已绑定的订阅节点"_t, kSmall, Theme::secondary)})
          .grow(),
      toggleSwitch("启用链式代理"_t, {[&model] { return settingsOf(model).chain_enabled; },
                                      [&model](bool on) { setMaster(model, on); }})
          .named("master"),
  });
  return column(
      0,
      {
          shopCard(master, 18, 16),
          rebuild(ids, [&model](const QStringList& list) { return ruleList(model, list); })
              .padding(0, 20, 0, 12),
          paragraph(
              "停用规则后仍保留节点绑定。更换出口时，可直接编辑原规则。链式代理只改变走代理的流量的出口，规则 / 全局分流照常生效。"_t,
              kSmall, Theme::secondary)
              .before(2),
      });
}

}  // namespace

ChainPage::ChainPage(AppModel& model) {
  // content() and its helpers dereference the state through settingsOf, so this condition is what
  // allows them to run.
  column(this, {PageScaffold(LookSubHeader("链式代理"_t, {.subtitle = "为选定节点指定出口代理"_t}),
                             when([&model] { return model.advanced().state().has_value(); },
                                  [&model] { return content(model); },
                                  [&model] { return loadingAdvanced(model.advanced(), false); }))});
  model.advanced().load();
}

}  // namespace fenwa::desktop
