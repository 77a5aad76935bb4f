/*
 * Holds the sign-in token in memory and in the protected store, and numbers each change of it with
 * a generation that callers carry as a Stamp. Signing in stores the token and then advances the
 * generation; signing out advances first and then deletes the files. Work that began under an
 * earlier generation is recognised by its stamp and has no effect.
 */
#include "core/app/session.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/json.h"
#include "core/store/store.h"
#include "protocol/error_kinds.h"

namespace fenwa::app {
namespace {

constexpr const char* kTokenFile = "session.bin";
// In the order of CachedAnswer.
constexpr std::array kAnswerNames{"account", "plans",  "notices", "traffic_log",
                                  "invite",  "orders", "tickets", "payment_methods"};

std::string answerFile(std::string_view name) { return fmt::format("cache_{}.json", name); }
std::string answerFile(CachedAnswer name) { return answerFile(kAnswerNames.at(static_cast<size_t>(name))); }

}  // namespace

// A token that cannot be read counts as signed out.
Session::Session(store::Store& store) : store_(store), token_(store.ReadProtected(kTokenFile).value_or("")) {}

std::string Session::Token() const {
  const std::lock_guard lock(mutex_);
  return token_;
}

Session::Stamp Session::Current() const {
  const std::lock_guard lock(mutex_);
  return Stamp{generation_};
}

Result<> Session::SignIn(const std::string& token, std::optional<Stamp> replaced) {
  const std::lock_guard change(changeMutex_);
  if (replaced && !IsCurrent(*replaced)) return Fail("not signed in");
  // Written before the state in memory changes, so a failed write leaves the earlier token and its
  // stamps valid.
  if (auto written = store_.WriteProtected(kTokenFile, token); !written) return written;
  advance(token);
  return {};
}

void Session::Logout() { signOut({}); }

Error Session::CheckAuth(Stamp stamp, Error error) {
  if (error.Kind != protocol::kKindAuth) return error;
  signOut(stamp);
  // If generation 4 was refused but the user has signed in again as generation 6, signOut does
  // nothing and the kind is cleared. With nobody signed in, the kind stays.
  if (LoggedIn()) error.Kind.clear();
  return error;
}

void Session::SaveAnswer(Stamp stamp, CachedAnswer name, std::string_view json) {
  // Since advance takes this lock too, an answer is either written before a sign-out deletes the
  // files or not at all.
  const std::lock_guard answers(answersMutex_);
  if (IsCurrent(stamp)) std::ignore = store_.WriteProtected(answerFile(name), json);
}

std::optional<std::string> Session::Cached(CachedAnswer name) const {
  auto text = store_.ReadProtected(answerFile(name));
  if (!text || !json::Parse(*text)) return std::nullopt;
  return std::move(*text);
}

void Session::signOut(std::optional<Stamp> only) {
  // Checked before locking too, so that stale work never waits for a sign-out that may be waiting for it.
  if (only && !IsCurrent(*only)) return;
  const std::lock_guard change(changeMutex_);
  if (only && !IsCurrent(*only)) return;
  // Must come before the removals: from here on no older stamp can write a cache file back.
  advance("");
  store_.Remove(kTokenFile);
  for (const char* name : kAnswerNames) store_.Remove(answerFile(name));
  // Runs with changeMutex_ held, so a hook that called SignIn or Logout would deadlock.
  if (onSignOut_) onSignOut_();
}

void Session::advance(std::string token) {
  const std::lock_guard answers(answersMutex_);
  const std::lock_guard lock(mutex_);
  token_ = std::move(token);
  ++generation_;
}

}  // namespace fenwa::app
