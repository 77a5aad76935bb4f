/*
 * Keeps the main window's frame, title and look in step with the model. The constructor subscribes
 * to the settings, fills the window with RootView and restores the saved frame. bringForward() and
 * closeEvent() tell the model whether the window is visible, and closing also saves the frame
 * before it emits closed().
 */
#include "desktop/shell/main_window.h"

#include <QLayout>
#include <QScreen>

#include "desktop/design/design.h"
#include "desktop/pages/support/support_chat.h"
#include "desktop/shell/root_view.h"

namespace fenwa::desktop {
namespace {

constexpr QSize kFirstSize(980, 660);
constexpr QSize kLeastSize(760, 560);

}  // namespace

MainWindow::MainWindow(AppModel& model)
    : model_(model), supportChat_(std::make_unique<SupportChat>(model, *this)) {
  followModel();
  column(this, {RootView(model)});
  // Stops the layout from deriving a minimum size from its content, so kLeastSize alone sets the
  // limit.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  setMinimumSize(kLeastSize);
  if (!restoreGeometry(model.settings().get(setting::kWindowFrame))) {
    resize(kFirstSize);
    // Needs the new size first: on a free area of 1440 by 900 at the origin, (719, 449) less (489,
    // 329) puts the window at (230, 120).
    move(screen()->availableGeometry().center() - rect().center());
  }
}

// Defined here because deleting supportChat_ needs the complete SupportChat, which the header only
// declares.
MainWindow::~MainWindow() = default;

void MainWindow::bringForward() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  model_.setWindowVisible(true);
}

void MainWindow::saveFrame() { model_.settings().set(setting::kWindowFrame, saveGeometry()); }

void MainWindow::closeEvent(QCloseEvent*) {
  saveFrame();
  model_.setWindowVisible(false);
  emit closed();
}

void MainWindow::followModel() {
  follow(this, Text([this] { return model_.settings().get(setting::kLanguage); }), L::apply);
  follow(this, Text([this] { return model_.settings().get(setting::kTheme); }), Theme::setAppearance);
  follow(this, Text([this] { return model_.info().brand_color; }),
         [](const QString& color) { Theme::setBrand(Theme::parse(color)); });
  follow(this, Text([this] { return model_.appName(); }),
         [this](const QString& name) { setWindowTitle(name); });
}

}  // namespace fenwa::desktop
