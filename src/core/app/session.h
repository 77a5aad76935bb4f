#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fenwa::store {
class Store;
}

namespace fenwa::app {

// The panel reads whose last good answer is kept until sign-out.
enum class CachedAnswer { Account, Plans, Notices, TrafficLog, Invite, Orders, Tickets, PaymentMethods };

// The user's sign-in at the panel and the answers cached under it; both survive a restart.
//
// Panel requests can outlive the sign-in they began under. So work takes a Stamp before its first request and
// shows it when it wants an effect: under an earlier sign-in it stores nothing and signs no one out.
class Session {
 public:
  enum class Stamp : uint64_t {};

  explicit Session(store::Store& store);

  // `hook` runs after every sign-out, and no sign-in completes meanwhile. Set it before the first use.
  void OnSignOut(std::function<void()> hook) { onSignOut_ = std::move(hook); }

  std::string Token() const;  // Empty while signed out.
  bool LoggedIn() const { return !Token().empty(); }
  Stamp Current() const;
  bool IsCurrent(Stamp stamp) const { return stamp == Current(); }

  // Fails, with nothing changed, when the token cannot be stored or the sign-in to be `replaced` has ended.
  Result<> SignIn(const std::string& token, std::optional<Stamp> replaced = {});
  void Logout();

  // Signs out when the panel refused the current sign-in, and hands the error back. The refusal of an earlier
  // sign-in loses its kind while there is a newer one, which the desktop application would otherwise drop.
  Error CheckAuth(Stamp stamp, Error error);

  // Makes one panel request with the token, and passes its failure through CheckAuth.
  auto Relay(std::invocable auto request) {
    const Stamp stamp = Current();
    auto result = request();
    if (!result) result.error() = CheckAuth(stamp, std::move(result.error()));
    return result;
  }

  void SaveAnswer(Stamp stamp, CachedAnswer name, std::string_view json);
  // The saved JSON text; none when there is none or it is damaged.
  std::optional<std::string> Cached(CachedAnswer name) const;

 private:
  void signOut(std::optional<Stamp> only);
  void advance(std::string token);

  store::Store& store_;
  std::function<void()> onSignOut_;

  // Locked in this order.
  std::mutex changeMutex_;    // Held for a whole sign-in or sign-out.
  std::mutex answersMutex_;   // Makes checking a stamp and writing the answer one step.
  mutable std::mutex mutex_;  // Guards the two members below, and is never held over a file operation.
  std::string token_;
  uint64_t generation_ = 0;
};

}  // namespace fenwa::app
