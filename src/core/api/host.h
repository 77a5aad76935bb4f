#pragma once

#include <sys/types.h>

#include <filesystem>

#include "base/result.h"
#include "platform/peer.h"

namespace fenwa::app {
class App;
struct Machine;
}  // namespace fenwa::app
namespace fenwa::corelog {
class Log;
}
namespace fenwa::engine {
class Engine;
}

namespace fenwa::api {

// One user's context, which lives as long as the Host.
struct User {
  app::App& App;
  engine::Engine& Engine;
  corelog::Log& Log;
  const std::filesystem::path& LogFile;
};

// Which users want their connection kept, and which of them are meant to be connected now.
class KeepConnected {
 public:
  virtual ~KeepConnected() = default;

  virtual bool Enabled(uid_t uid) const = 0;
  virtual Result<> SetEnabled(uid_t uid, bool enabled) = 0;
  virtual void UserConnected(uid_t uid) = 0;
  virtual void UserDisconnected(uid_t uid) = 0;
};

// The process behind the routes: a per-user core or the root service. Called from any thread.
class Host {
 public:
  virtual ~Host() = default;

  virtual const app::Machine& Machine() const = 0;
  // Null in a per-user core.
  virtual KeepConnected* Keeper() = 0;

  // The context that serves this user, if it exists. Never blocks.
  virtual const User* Find(uid_t uid) = 0;
  // The same, made on first use.
  virtual Result<const User*> Open(uid_t uid) = 0;

  // A desktop application is about to be answered its hello.
  virtual void OnHello(const User& user) = 0;
  // Its user's connection should end with that process, unless it is kept.
  virtual void WatchDesktop(const platform::Peer& desktop) = 0;
  // The user's desktop application is quitting.
  virtual void OnQuit(uid_t uid) = 0;
};

}  // namespace fenwa::api
