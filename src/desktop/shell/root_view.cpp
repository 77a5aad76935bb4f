/*
 * Lays the window out in layers over the model's state: a screen for the phase, a sheet for the
 * current dialog and a toast. Each rebuild pairs a function that reads the state with one that
 * makes the view for it, so nothing here keeps a page or dialog itself.
 */
#include "desktop/shell/root_view.h"

#include "desktop/design/design.h"
#include "desktop/shell/dialog_sheet.h"
#include "desktop/shell/page_table.h"
#include "desktop/shell/sidebar.h"
#include "desktop/shell/splash_view.h"

namespace fenwa::desktop {
namespace {

View filling(View view) { return view.grow().growDown(); }

View MainView(AppModel& model) {
  // Page and top of the navigation are read as one value, since either can change what is shown. A
  // sub-page on top takes the place of the page.
  const View pageArea = rebuild([&model] { return std::pair(model.page(), model.navigation().top()); },
                                [&model](const auto& shown) {
                                  const auto& [page, top] = shown;
                                  return filling(top ? makeSubPage(model, top->page) : makePage(model, page));
                                });
  return row(0, {Sidebar(model), verticalDivider(), filling(pageArea).named("page")});
}

View screenOf(AppModel& model, Phase phase) {
  if (phase == Phase::main) return MainView(model);
  if (phase == Phase::auth) return makeAuthView(model);
  // Serves every remaining phase; the flag tells the splash whether it stands for a failed
  // connection or not.
  return new SplashView(model, phase == Phase::unreachable);
}

}  // namespace

View RootView(AppModel& model) {
  const View screen = rebuild([&model] { return model.phase(); },
                              [&model](Phase phase) { return filling(screenOf(model, phase)); });
  const View sheet = rebuild([&model] { return model.dialogs().current(); },
                             [&model](const std::optional<Dialog>& dialog) {
                               // Without a dialog an empty view replaces the sheet.
                               return dialog ? View(new DialogSheet(model, *dialog)) : View();
                             });
  const View toast = ToastView([&model] { return model.toast(); });
  return filling(filling(screen)
                     .background(Surface{.fill = Theme::bg})
                     .overlay(filling(sheet))
                     .overlay(toast, Qt::AlignHCenter | Qt::AlignBottom));
}

}  // namespace fenwa::desktop
