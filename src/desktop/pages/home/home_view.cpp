/*
 * Assembles the connection page from parts that each take the model and keep themselves up to
 * date. Building the page also asks for the pending order and the unread notices, which the order
 * banner and the bell's mark depend on.
 */
#include "desktop/pages/home/home_view.h"

#include "desktop/design/design.h"
#include "desktop/model/notices.h"
#include "desktop/model/shop.h"
#include "desktop/pages/home/connection_card.h"
#include "desktop/pages/home/nodes_area.h"
#include "desktop/pages/home/proxy_env_banner.h"
#include "desktop/pages/store/pending_order_banner.h"

namespace fenwa::desktop {
namespace {

View noticesButton(AppModel& model) {
  // The last function decides whether the bell is marked: one unread notice is enough.
  return IconCircleButton(
             "bell", "公告"_t, [&model] { model.push(to::Notices{}); },
             [&model] { return countUnread(model) > 0; })
      .named("notices");
}

}  // namespace

HomeView::HomeView(AppModel& model) {
  refreshPendingOrder(model);
  refreshUnreadOnce(model);
  column(this, {column(0,
                       {
                           LookPageHeader("连接"_t, {.trailing = noticesButton(model)}),
                           new ConnectionCard(model),
                           PendingOrderBanner(model).above(16),
                           ProxyEnvBanner(model).above(16),
                           NodesHeader(model).padding(0, 20, 0, 10),
                           NodesArea(model),
                       })
                    .padding(24, 16, 24, 20)});
}

}  // namespace fenwa::desktop
