#pragma once

#include <QProperty>
#include <QSet>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The user's tickets, kept current while the page is shown. Only one may be open at a time.
class TicketsPage : public QWidget {
 public:
  explicit TicketsPage(AppModel& model);

 private:
  View ticketList(const QList<Ticket>& tickets);
  View ticketCard(const Ticket& ticket);
  void load();
  void newTicket();
  void closeTicket(qint64 id);

  AppModel& model_;
  QProperty<QString> error_;
  QProperty<QSet<qint64>> closing_;
};

}  // namespace fenwa::desktop
