#pragma once

#include <memory>

#include <QObject>
#include <QProperty>

#include "desktop/client/core_client.h"
#include "desktop/model/toasts.h"

namespace fenwa::desktop {

enum class Phase { unreachable, starting, auth, main };

// Where the user stands: waiting for the core, signed out or signed in. When a sign-in ends, every pending
// answer is dropped before anyone is told, so nothing of one account can reach the next.
class Session : public QObject {
  Q_OBJECT

 public:
  Session(CoreClient& core, Toasts& toasts) : core_(core), toasts_(toasts) {}

  Phase phase() const { return phase_; }
  bool isSignedIn() const { return phase() == Phase::main; }
  // Why the core cannot be reached, in the phase `unreachable`.
  const QString& unreachableReason() const { return unreachableReason_.value(); }
  // Empty unless the last sign-in was ended by the panel.
  QString authNotice() const;

  // Lives until the sign-in ends: the owner for delayed work that belongs to this account.
  QObject* scope() const { return scope_.get(); }

  void showUnreachable(const QString& reason);
  void showMain();
  void showAuth();
  // Signs out here even when the core cannot be told.
  Task<> logout();

  // Ends the sign-in when the failure says that it has lapsed, and tells whether it did.
  bool endsOn(const CoreError& failure);
  // The standard reaction to a failure: the sign-in view, or else a toast.
  void report(const CoreError& failure);

 signals:
  void signedIn();
  // Whoever keeps something of the account clears it now.
  void signedOut();

 private:
  CoreClient& core_;
  Toasts& toasts_;
  QProperty<Phase> phase_{Phase::starting};
  QProperty<QString> unreachableReason_;
  QProperty<bool> lapsed_{false};
  bool leaving_ = false;
  std::unique_ptr<QObject> scope_ = std::make_unique<QObject>();
};

}  // namespace fenwa::desktop
