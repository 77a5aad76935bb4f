#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fenwa::store {

// One data folder, addressed by file name. Safe to use from any thread.
//
// A write is atomic and durable, and writes of one name take turns, so a file is always one writer's whole
// content. A protected file opens only under the name and on the machine that it was written for.
class Store {
 public:
  using MachineIdSource = std::function<Result<std::string>()>;

  // The folder is made, with mode 0700, by the first write that needs it.
  explicit Store(std::filesystem::path dir);
  Store(std::filesystem::path dir, MachineIdSource machineId);

  const std::filesystem::path& Dir() const { return dir_; }
  // Where a cache of that name belongs. This system keeps caches in the data folder.
  std::filesystem::path CachePath(std::string_view name) const { return dir_ / name; }

  Result<std::string> Read(std::string_view name) const;
  Result<> Write(std::string_view name, std::string_view bytes);
  Result<std::string> ReadProtected(std::string_view name) const;
  Result<> WriteProtected(std::string_view name, std::string_view plain);
  // Errors are ignored.
  void Remove(std::string_view name);

 private:
  std::mutex& turnOf(std::string_view name);
  Result<std::string> key() const;

  const std::filesystem::path dir_;
  const MachineIdSource machineId_;

  std::mutex turnsMutex_;
  std::map<std::string, std::mutex> turns_;

  mutable std::mutex keyMutex_;
  mutable std::string key_;
};

}  // namespace fenwa::store
