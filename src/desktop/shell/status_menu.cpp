/*
 * Builds the menu anew from the model each time it is about to show, so its items need not follow
 * the state while it is closed. The header lines and node items are made on each filling, while
 * the actions from `commands_` and the submenu `nodes_` outlive it and are only added again.
 */
#include "desktop/shell/status_menu.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/shell/sidebar.h"

namespace fenwa::desktop {
namespace {

constexpr QSize kFlagPixels(40, 28);

// Outside text as an item's title, where a tab would start the column of keys.
QString asTitle(QString text) { return withoutMnemonics(text.replace('\t', ' ')); }

QIcon symbolIcon(const QString& name) {
  QIcon icon(symbolPixmap(name, Font(), Theme::secondary.resolved(), 2));
  icon.setIsMask(true);
  return icon;
}

// Anything below 1 counts as timed out: 0 gives "超时", 85 gives "85 ms".
QString latencyText(qint64 millis) { return millis < 1 ? "超时"_t.str() : QString("%1 ms").arg(millis); }

}  // namespace

StatusMenu::StatusMenu(AppModel& model, Commands& commands) : model_(model), commands_(commands) {
  commands.toggleConnect->setIcon(symbolIcon("power"));
  commands.testLatency->setIcon(symbolIcon("speedometer"));
  nodes_.setIcon(symbolIcon("globe"));
  connect(this, &QMenu::aboutToShow, this, &StatusMenu::fill);
  fill();  // A tray never opens a menu that is empty.
}

void StatusMenu::fill() {
  // QMenu deletes only the actions that it owns, so the shared commands and the submenu survive
  // this.
  clear();
  addHeader();
  addSeparator();
  // Connecting, nodes and modes make sense only in the main phase. The window, the settings and
  // quitting stay within reach in the others.
  if (model_.phase() == Phase::main) {
    addAction(commands_.toggleConnect);
    addSeparator();
    addNodes();
    addActions(commands_.modes);
    addAction(commands_.testLatency);
    addSeparator();
  }
  addActions({commands_.openWindow, commands_.showSettings});
  addSeparator();
  addAction(commands_.quit);
}

void StatusMenu::addHeader() {
  const auto addLine = [this](const QString& text) {
    QAction* line = addAction(asTitle(text));
    line->setEnabled(false);
    return line;
  };
  addLine(model_.appName())->setIcon(QPixmap::fromImage(model_.logo()));
  if (!model_.connected()) {
    addLine(connectionText(model_));
    return;
  }
  // The node that automatic selection shows goes first, then the chosen one. If both are missing
  // the tag is empty and the line carries the connection text alone.
  const QString node = model_.autoShown().value_or(NodeMeta{model_.chosenNode()}).tag;
  addLine(connectionText(model_) + (node.isEmpty() ? QString() : " · " + Format::displayName(node)));
  addLine("↓ " + Format::rate(model_.downRate()).text() + "    ↑ " + Format::rate(model_.upRate()).text());
}

void StatusMenu::addNodes() {
  const QString chosen = model_.chosenNode();
  nodes_.clear();
  nodes_.setTitle(
      asTitle("节点"_t + "：" + (chosen.isEmpty() ? "自动选择"_t.str() : Format::displayName(chosen))));
  // While the model is busy the title still tells the choice, but the submenu cannot be opened to
  // change it.
  nodes_.setEnabled(!model_.busy());
  addMenu(&nodes_);

  // An empty tag stands for automatic selection, here as in `chosenNode()`, so this item is
  // checked when no node is chosen.
  addNode({}, "自动选择"_t)->setIcon(symbolIcon("bolt"));
  nodes_.addSeparator();
  const NodeList& list = model_.nodes();
  for (const NodeMeta& node : list.nodes) {
    // A node that was never measured gets no suffix, unlike one that timed out.
    const QString latency =
        list.latency.contains(node.tag) ? " · " + latencyText(list.latency[node.tag]) : QString();
    addNode(node.tag, Format::displayName(node.tag) + latency)
        ->setIcon(QPixmap::fromImage(Flags::image(node.region, kFlagPixels)));
  }
}

QAction* StatusMenu::addNode(const QString& tag, const QString& title) {
  // The tag is captured by value because the node list may be replaced while the menu is open. For
  // the same reason the phase is checked again at the click.
  QAction* item = nodes_.addAction(asTitle(title), this, [this, tag] {
    if (model_.phase() == Phase::main) model_.applyChoice(tag, model_.mode());
  });
  item->setCheckable(true);
  item->setChecked(tag == model_.chosenNode());
  return item;
}

}  // namespace fenwa::desktop
