/*
 * Shows the user's own rules, which can be changed, above the read-only default rules. Moving or
 * deleting a rule makes an AdvancedStore::Edit that apply() saves before it reloads the store;
 * adding and editing go through RuleEditDialog, which does the same for itself. The two lists are
 * rebuilt separately, each from its own part of the store. Until both state and rules are there,
 * the page shows the loading view instead.
 */
#include "desktop/pages/settings/rules_page.h"

#include "desktop/design/design.h"
#include "desktop/pages/settings/edits.h"
#include "desktop/pages/settings/loading.h"
#include "desktop/pages/settings/rule_edit_dialog.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);
// Limits the rows that are built, while the heading still gives the full count. The note under a
// shortened list has the number written into its text, so the two must change together.
constexpr qsizetype kDefaultsShown = 300;

void edit(AppModel& model, const std::optional<CustomRule>& rule) {
  model.showDialog<RuleEditDialog>(480, rule);
}

// The request is tied to the model and not to a row, since the row that started it can be replaced
// by the reload. An empty text in done means that success is not announced.
void apply(AppModel& model, AdvancedStore::Edit change, const Text& done = {}) {
  model.request(&model, model.advanced().save(std::move(change))).commit([&model, done] {
    model.advanced().load(true);
    if (!done.isEmpty()) model.show(done);
  });
}

// Looks the rule up by its id when the edit runs, not by the index the menu was built with, so a
// list that has changed meanwhile still moves the right rule.
AdvancedStore::Edit moving(const QString& id, int step) {
  return [id, step](AdvancedSettings& settings) {
    auto& rules = settings.custom_rules;
    const qsizetype from = std::ranges::find(rules, id, &CustomRule::id) - rules.begin();
    // An id that is gone gives from == size() and nothing moves. With three rules, from 2 and step
    // 1 would reach 3, so the last rule stays; from 2 and step -1 swaps the last two.
    if (from < rules.size() && from + step >= 0 && from + step < rules.size())
      rules.swapItemsAt(from, from + step);
  };
}

// One row for both lists, numbered from 1 although index starts at 0. A MATCH line shows a fixed
// text in place of its value.
View RuleLineView(int index, const RuleLine& line, bool chevron) {
  // Support is tested first, so an unsupported line never takes the colour of its target. A target
  // other than block or direct gets the link colour.
  const Color ink = !line.supported           ? Theme::link
                    : line.target == "block"  ? Theme::danger
                    : line.target == "direct" ? Theme::good
                                              : Theme::link;
  const Text target = [line] {
    return line.supported ? AdvancedStore::targetText(line.target) : "不支持，已跳过"_t.str();
  };
  return row(0,
             {
                 label(QString::number(index + 1), kSmall.tabular(), Theme::secondary).width(30),
                 label(line.type == "MATCH" ? Text("其他流量"_t) : Text(line.value), Font::regular(13),
                       Theme::text, {.elide = Qt::ElideMiddle})
                     .grow()
                     .after(8),
                 label(line.type, kSmall, Theme::secondary, {.minScale = 0.8}).width(110),
                 label(target, Font::medium(12), ink, {.align = Qt::AlignRight, .minScale = 0.8}).width(90),
                 chevron ? symbol("chevron.right", Font::semibold(10), Theme::faint).before(10) : View(),
             })
      .padding(18, 12);
}

View customRow(AppModel& model, const CustomRule& rule, int index, bool last) {
  const auto open = [&model, rule] { edit(model, rule); };
  // Everything but the model is copied, because the menu is built after this call has returned and
  // its rule reference may be gone.
  const auto menu = [&model, open, id = rule.id, index, last] {
    const auto remove = [id](AdvancedSettings& settings) { removeById(settings.custom_rules, id); };
    // The conditions after the moves follow the row's place: of three rules, index 0 cannot go up
    // and index 2 cannot go down. moving() tests the range again when the edit runs.
    return Menu{{"编辑"_t, open},
                {"上移"_t, [&model, id] { apply(model, moving(id, -1)); }, index > 0},
                {"下移"_t, [&model, id] { apply(model, moving(id, 1)); }, !last},
                menuSeparator(),
                {.title = "删除"_t,
                 .action = [&model, remove] { apply(model, remove, "已删除规则"_t); },
                 .destructive = true}};
  };
  return LookHoverButton(RuleLineView(index, {rule.type, rule.value, rule.target}, true), open)
      .named("rule-" + rule.id)
      .contextMenu(menu);
}

View heading(const Text& title, qsizetype count) {
  return label(title + "  " + QString::number(count), Font::medium(13), Theme::secondary).before(2);
}

View customRules(AppModel& model, const QList<CustomRule>& rules) {
  const auto rowOf = [&](const CustomRule& rule, int index) {
    return customRow(model, rule, index, index == rules.size() - 1);
  };
  return column(10,
                {
                    row({heading("自定义规则"_t, rules.size()), spacer(),
                         button("添加规则"_t, PrimaryButtonStyle.height(36), [&model] { edit(model, {}); })
                             .named("add")}),
                    rules.isEmpty() ? LookEmpty("square.grid.2x2", "还没有自定义规则"_t,
                                                "例如让某个网站直连，或屏蔽广告域名。"_t)
                                    : card(dividedColumn(each(rules, rowOf))),
                });
}

View defaultRules(const RulesInfo& info) {
  // mid() gives a shorter list back whole. Unsupported lines stay in, faded, so that the numbers
  // match the places in the full list.
  Views rows = each(info.defaults.mid(0, kDefaultsShown), [](const RuleLine& line, int index) {
    const View view = RuleLineView(index, line, false);
    return line.supported ? view : view.opacity(0.55);
  });
  if (info.defaults.size() > kDefaultsShown)
    rows.push_back(label("仅显示前 300 条"_t, kSmall, Theme::secondary).padding(18, 12));
  return column(
      10, {heading(info.builtin ? "默认规则（国内直连）"_t : "默认规则"_t, info.defaults.size()),
           card(dividedColumn(rows)).named("defaults"),
           paragraph("默认规则只读，未命中自定义规则时按顺序匹配。"_t, kSmall, Theme::secondary).before(2)});
}

}  // namespace

RulesPage::RulesPage(AppModel& model) {
  AdvancedStore& store = model.advanced();
  // Without the custom rules in its key, the long list is not built again after each edit.
  const auto defaults = [&store] {
    return RulesInfo{.defaults = store.rules()->defaults, .builtin = store.rules()->builtin};
  };
  // Both lists read state() and rules() without a test of their own; they rely on the condition of
  // when() below, which shows them only while both are present.
  const auto lists = [&model, &store, defaults] {
    return column(22,
                  {rebuild([&store] { return store.state()->settings.custom_rules; },
                           [&model](const QList<CustomRule>& rules) { return customRules(model, rules); }),
                   rebuild(defaults, defaultRules)});
  };
  column(this,
         {PageScaffold(LookSubHeader("路由规则"_t, {.subtitle = "自定义规则优先匹配，仅在规则模式下生效"_t}),
                       when([&store] { return store.state() && store.rules(); }, lists,
                            [&store] { return loadingAdvanced(store, true); }))});
  // The rules are asked for along with the state, since the condition above needs both.
  store.load(true);
}

}  // namespace fenwa::desktop
