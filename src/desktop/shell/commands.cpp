/*
 * Creates the actions that the application's menus share. Titles and enabled states are given as
 * functions or values that follow the model, so a menu holding one of these actions need not
 * update it. Actions that lead to a page or dialog bring the window forward first.
 */
#include "desktop/shell/commands.h"

#include <QCoreApplication>

#include "desktop/design/menu.h"

namespace fenwa::desktop {
namespace {

constexpr int kAboutWidth = 440;

}  // namespace

Commands::Commands(AppModel& model, Action showWindow) : model_(model), showWindow_(std::move(showWindow)) {
  // A function and not a string, so that the titles follow a change of the application's name.
  const Text name = [this] { return model_.appName(); };
  openWindow = make("打开 %s"_t(name), {}, showWindow_);
  showAbout = make("关于 %s"_t(name), {}, [this] {
    showWindow_();
    model_.dialogs().show(to::About(), kAboutWidth);
  });
  showSettings = make("设置…"_t, Qt::CTRL | Qt::Key_Comma, [this] { goTo(Page::settings); });
  // Disconnecting stays possible without nodes, while connecting needs some. Neither is offered
  // unless isIdle() holds.
  toggleConnect = make([this] { return model_.connected() ? "断开"_t : "连接"_t; }, Qt::CTRL | Qt::Key_K,
                       [this] { model_.toggleConnect(); },
                       [this] { return isIdle() && (model_.connected() || hasNodes()); });
  testLatency = make(
      "延迟测试"_t, Qt::CTRL | Qt::Key_T, [this] { model_.testLatency(); },
      [this] { return model_.phase() == Phase::main && hasNodes() && !model_.nodes().testing; });
  modes = {makeMode("规则模式"_t, kRuleMode), makeMode("全局模式"_t, kGlobalMode)};
  quit = make("退出 %s"_t(name), Qt::CTRL | Qt::Key_Q, QCoreApplication::quit);

  showAbout->setMenuRole(QAction::AboutRole);
  showSettings->setMenuRole(QAction::PreferencesRole);
  quit->setMenuRole(QAction::QuitRole);
}

QAction* Commands::make(Text title, const QKeySequence& key, Action action, Value<bool> enabled) {
  auto* command = new QAction(this);
  command->setShortcut(key);
  command->setMenuRole(QAction::NoRole);  // Or Qt would guess one from the title.
  connect(command, &QAction::triggered, this, std::move(action));
  // Qt takes an ampersand in an action's text for a mnemonic, and the application's name may
  // contain one.
  follow(command, std::move(title),
         [command](const QString& now) { command->setText(withoutMnemonics(now)); });
  follow(command, std::move(enabled), [command](bool now) { command->setEnabled(now); });
  return command;
}

// The window appears in any phase, but the page changes only in the main one.
void Commands::goTo(Page page) {
  showWindow_();
  if (model_.phase() == Phase::main) model_.navigate(page);
}

QAction* Commands::makeMode(Text title, const QString& mode) {
  QAction* command = make(
      std::move(title), {}, [this, mode] { model_.applyChoice(model_.nodes().selected, mode); },
      [this] { return isIdle(); });
  command->setCheckable(true);
  // The mark shows the mode the model reports, not the last click. make connected the applying
  // action first and Qt calls slots in that order, so mark runs after the choice was made.
  // Choosing the current mode again thus leaves it checked.
  const auto mark = [this, command, mode] { command->setChecked(model_.mode() == mode); };
  connect(command, &QAction::triggered, this, mark);  // Qt has toggled it, even if it was the current one.
  observe(command, [this] { model_.mode(); }, mark);
  return command;
}

}  // namespace fenwa::desktop
