#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/standin/state.h"
#include "support/child_process.h"
#include "support/core/control_client.h"
#include "support/environment.h"
#include "support/sandbox/sandbox.h"

namespace fenwa::testing {

struct CoreOptions {
  bool Service = false;       // the root service, under a tenant id of its own; needs root
  std::optional<uid_t> User;  // run a per-user core as this user; needs root
  std::string Tenant = "{}";  // members that replace those of the tenant settings
  std::string Logo;
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Environment;
  bool Started = true;  // otherwise the test prepares files and calls Start
};

// The real fenwa-core, with its settings, data, socket and stand-in system in a temporary folder. The test
// that uses it names fenwa-core under NEEDS. Whatever goes wrong throws, which fails the test, and so does a
// core that has died by itself or does not stop cleanly at the end.
class CoreProcess : public ControlClient {
 public:
  explicit CoreProcess(const Sandbox& sandbox, CoreOptions options = {});
  // With a tenant whose panel refuses connections, and that knows no other address.
  explicit CoreProcess(CoreOptions options = {});
  ~CoreProcess();

  // Starts it, again after Stop or Kill with the same files, and waits until its socket answers.
  void Start();
  // Starts it without waiting.
  ChildProcess& Launch();
  // Sends SIGTERM, and answers the exit code.
  int Stop();
  void Kill();
  // The exit code of a core that is ending by itself.
  int Wait();
  // Runs the program once more beside this one, with the same surroundings and these flags.
  ChildProcess Run(const std::vector<std::string>& flags) const;

  ControlClient As(uid_t uid) const { return {.Socket = Socket, .User = uid}; }
  // Signs the sandbox's customer in and waits until the nodes have arrived.
  void SignIn() const { SignIn(*this); }
  void SignIn(const ControlClient& client) const;

  pid_t Pid() const { return process_->Pid(); }
  const std::string& TenantId() const { return tenantId_; }
  // Holds the program and its settings, and is its XDG_RUNTIME_DIR and TMPDIR.
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  // The root service keeps each user's files in a folder below, named by the user id.
  std::filesystem::path DataFolder() const { return folder_ / "data"; }
  platform::standin::StateFile System() const {
    return platform::standin::StateFile(folder_ / "system.json");
  }

 private:
  CoreProcess(std::string_view tenant, SandboxInfo provider, CoreOptions options);
  std::vector<std::string> commandLine(const std::vector<std::string>& flags) const;
  ChildOptions surroundings() const;

  const SandboxInfo provider_;
  const CoreOptions options_;
  TempDir folder_;
  std::string tenantId_;
  std::optional<ChildProcess> process_;
};

}  // namespace fenwa::testing
