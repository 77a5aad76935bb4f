#pragma once

#include <QObject>

#include "desktop/model/connection_state.h"
#include "desktop/model/dialogs.h"
#include "desktop/model/session.h"

namespace fenwa::desktop {

// The warning about other software that may fight over the network, one paragraph for each kind.
QString conflictText(const Conflicts& conflicts);

// The commands that start, stop or rebuild the connection. One runs at a time; the user's commands are
// dropped meanwhile. They report their own failures.
class Connection : public QObject {
  Q_OBJECT

 public:
  Connection(CoreClient& core, ConnectionState& state, Session& session, Toasts& toasts, Dialogs& dialogs)
      : core_(core), state_(state), session_(session), toasts_(toasts), dialogs_(dialogs) {}

  // Asks first when other proxy software is active.
  Task<> toggle();
  // Connects without asking, when there is a node to connect to.
  Task<> autoConnect();
  // `node` is empty for the automatic choice.
  Task<> applyChoice(QString node, QString mode);
  Task<> setTunMode(bool on);
  // Makes the core apply changed settings. During another command it follows that command.
  Task<> reconnectIfConnected();

 signals:
  // The user has asked to connect.
  void aboutToConnect();
  // A question is waiting in the window, which may be closed.
  void windowNeeded();

 private:
  Task<CoreStatus> sendConnect();
  Task<> connectDespiteConflicts();
  Task<> runBusy(Task<CoreStatus> command);
  void acquire();
  void release();

  CoreClient& core_;
  ConnectionState& state_;
  Session& session_;
  Toasts& toasts_;
  Dialogs& dialogs_;
  bool reconnectDue_ = false;
};

}  // namespace fenwa::desktop
