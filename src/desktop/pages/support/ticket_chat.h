#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The conversation of one ticket, kept current until it is closed. The user writes only after support has.
// Each change also has the list of tickets loaded again.
class TicketChat : public QWidget {
 public:
  TicketChat(AppModel& model, qint64 id);

 private:
  std::optional<Ticket> ticket() const { return model_.memo().get(key_); }
  bool isOpen() const { return ticket() && !ticket()->closed; }
  bool canWrite() const { return isOpen() && ticket()->replied && !sending_; }
  bool canSend() const { return canWrite() && !reply_.value().trimmed().isEmpty(); }
  View header();
  View messages();
  View composer();
  void load();
  void send();
  void closeTicket();

  AppModel& model_;
  const qint64 id_;
  const MemoKey<Ticket> key_;
  QProperty<QString> reply_;
  QProperty<QString> error_;
  QProperty<bool> sending_{false};
  QProperty<bool> closing_{false};
};

}  // namespace fenwa::desktop
