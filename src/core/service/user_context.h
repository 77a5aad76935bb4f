#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "core/api/host.h"
#include "core/app/app.h"

namespace fenwa::service {

// A user's or the machine's files, and the log among them.
struct DataFolder {
  explicit DataFolder(const std::filesystem::path& path)
      : Store(path), LogFile(path / "logs/core.log"), Log(LogFile) {}

  store::Store Store;
  const std::filesystem::path LogFile;
  corelog::Log Log;
};

// One user's engine and started application object. It disconnects when it ends.
class UserContext {
 public:
  // `user` is named in the root service, whose engine carries only that user's programs.
  UserContext(app::Machine& machine, DataFolder& folder, std::optional<uid_t> user = std::nullopt);
  ~UserContext();

  const api::User& User() const { return user_; }

 private:
  void removeEngineCaches();

  store::Store& store_;
  engine::Engine engine_;
  app::App app_;
  const api::User user_;
};

}  // namespace fenwa::service
