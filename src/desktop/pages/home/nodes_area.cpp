/*
 * Provides the node section of the home page: a header with the count and two actions, and an area
 * showing either the grid or a message. `contentOf` reduces the model to one `Content` value, and
 * `view` builds the matching view. Keeping the decision apart from the building lets the area be
 * rebuilt by kind of content, while the grid follows changes in the list itself.
 */
#include "desktop/pages/home/nodes_area.h"

#include "desktop/design/design.h"
#include "desktop/pages/home/node_grid.h"

namespace fenwa::desktop {
namespace {

enum class Content { nodes, noPlan, expired, exhausted, syncing, failed };

// The order matters. A connected user counts as "ok" and keeps the grid whatever the plan's state.
// Otherwise a plan problem comes before the nodes, so a list that is still loaded is hidden once
// the plan has expired.
Content contentOf(const AppModel& model) {
  const QString state = model.connected() ? "ok" : model.accountState();
  if (state == "none") return Content::noPlan;
  if (state == "expired") return Content::expired;
  if (state == "exhausted") return Content::exhausted;
  if (!model.nodes().nodes.isEmpty()) return Content::nodes;
  // An empty list is a failure only after loading has finished and no update is running; before
  // that it shows as syncing.
  return model.nodes().updating || !model.nodesLoaded() ? Content::syncing : Content::failed;
}

// Without an action there is no button, as in the syncing message, and an empty `View` takes its
// place.
View emptyState(Text title, Text text, Text actionTitle = {}, Action action = {}) {
  const TextOptions centered{.align = Qt::AlignHCenter};
  return scrolling(
      column(
          {.spacing = 0, .align = Align::center},
          {symbol("cloud", Font::regular(28), Theme::secondary),
           paragraph(std::move(title), Font::semibold(16), Theme::text, centered).padding(0, 12, 0, 6),
           paragraph(std::move(text), Font::regular(12), Theme::secondary, centered),
           action ? button(std::move(actionTitle), PrimaryButtonStyle, action).named("emptyAction").above(20)
                  : View()})
          .padding(20, 40, 20, 12));
}

View view(AppModel& model, Content content) {
  const auto goTo = [&model](Page page) { return [&model, page] { model.navigate(page); }; };
  // Passed as a function, not as finished text, so the message can follow a later `last_error`.
  // With no error recorded it asks the user to update the nodes.
  const auto failure = [&model] {
    return model.nodes().last_error.isEmpty() ? "还没有节点，请更新节点。"_t.str()
                                              : L::translate(model.nodes().last_error);
  };
  // Each case returns and there is no `default`, so compilers that check enum switches can point
  // out a new `Content` value missing here.
  switch (content) {
    case Content::nodes:
      return View(new NodeGrid(model)).named("nodes").accessibleName("节点"_t);
    case Content::noPlan:
      return emptyState("尚未开通套餐"_t, "购买套餐后即可同步节点，节点会显示在这里。"_t, "前往购买"_t,
                        goTo(Page::store));
    case Content::expired:
      return emptyState("套餐已到期"_t, "续费后即可恢复连接。"_t, "续费套餐"_t, goTo(Page::account));
    case Content::exhausted:
      return emptyState("本周期流量已用尽"_t, "重置流量或升级套餐后即可继续使用。"_t, "续费套餐"_t,
                        goTo(Page::account));
    case Content::syncing:
      return emptyState("正在同步节点…"_t, "稍等片刻。"_t);
    case Content::failed:
      return emptyState("节点同步失败"_t, failure, "重新同步"_t, [&model] { model.updateNodes(); });
  }
  Q_UNREACHABLE();
}

}  // namespace

View NodesHeader(AppModel& model) {
  // The two flags are separate: an update blocks only the update button, and a latency test only
  // the test button. Testing also needs at least one node.
  const auto updating = [&model] { return model.nodes().updating; };
  const auto testing = [&model] { return model.nodes().testing; };
  return row(0, {label("节点"_t, Font::semibold(15)),
                 label([&model] { return QString::number(model.nodes().nodes.size()); }, Font::regular(12),
                       Theme::secondary)
                     .named("nodeCount")
                     .padding(8, 2, 10, 0),
                 button(
                     "arrow.clockwise", [updating] { return updating() ? "正在更新…"_t : "更新节点"_t; },
                     TextButtonStyle, [&model] { model.updateNodes(); })
                     .named("updateNodes")
                     .enabled(std::not_fn(updating)),
                 spacer(),
                 button(
                     "clock", [testing] { return testing() ? "测速中…"_t : "延迟测试"_t; }, TextButtonStyle,
                     [&model] { model.testLatency(); })
                     .named("testLatency")
                     .enabled([&model, testing] { return !testing() && !model.nodes().nodes.isEmpty(); })});
}

View NodesArea(AppModel& model) {
  const View content =
      rebuild([&model] { return contentOf(model); }, [&model](Content now) { return view(model, now); });
  return card(content.padding(1)).named("nodesArea");
}

}  // namespace fenwa::desktop
