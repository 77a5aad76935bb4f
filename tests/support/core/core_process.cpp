#include "support/core/core_process.h"

#include <sys/stat.h>

#include "protocol/names.h"
#include "support/expect.h"

namespace fenwa::testing {
namespace {

constexpr std::string_view kOfflineTenant = R"({
  "tenant_id": "offline", "app_name": "Offline", "version_name": "1.2.3", "version_code": 123,
  "api_domains": ["https://127.0.0.1:1"], "latency_url": "http://127.0.0.1:1/",
  "public_dns": [], "public_doh": [], "remote_dns": "127.0.0.1:1", "clock_urls": []})";

// The core reads the settings beside its own file, so a symbolic link would not do.
void placeProgram(const std::filesystem::path& to) {
  std::error_code otherFileSystem;
  create_hard_link(BuiltProgram("fenwa-core"), to, otherFileSystem);
  if (otherFileSystem) copy_file(BuiltProgram("fenwa-core"), to);
}

}  // namespace

CoreProcess::CoreProcess(const Sandbox& sandbox, CoreOptions options)
    : CoreProcess(sandbox.TenantJson(), sandbox.Info(), std::move(options)) {}

CoreProcess::CoreProcess(CoreOptions options) : CoreProcess(kOfflineTenant, {}, std::move(options)) {}

CoreProcess::CoreProcess(std::string_view tenant, SandboxInfo provider, CoreOptions options)
    : provider_(std::move(provider)), options_(std::move(options)) {
  auto settings = testing::Must(json::Decode<json::Object>(tenant));
  // All root services share one folder for their sockets.
  if (options_.Service) settings["tenant_id"] = Folder().filename().string();
  for (const auto& member : testing::Must(json::Decode<json::Object>(options_.Tenant)))
    settings[member.key()] = member.value();
  tenantId_ = settings["tenant_id"].as_string();
  Socket = options_.Service
               ? protocol::ServiceSocketPath(tenantId_)
               : protocol::UserSocketPath(tenantId_, Folder().native(), options_.User.value_or(::getuid()));

  folder_.Write("tenant.windows.json", json::Serialize(settings));
  if (!options_.Logo.empty()) folder_.Write("logo.png", options_.Logo);
  if (!provider_.CaFile.empty()) std::filesystem::copy_file(provider_.CaFile, folder_ / "ca.pem");
  placeProgram(folder_ / "fenwa-core");
  ::chmod(Folder().c_str(), 0755);
  if (options_.User) std::ignore = ::chown(Folder().c_str(), *options_.User, *options_.User);
  if (options_.Started) Start();
}

CoreProcess::~CoreProcess() {
  if (process_) {
    process_->Signal(SIGTERM);
    EXPECT_EQ(process_->Wait(), 0) << process_->Output();
  }
  ::unlink(Socket.c_str());
}

void CoreProcess::Start() {
  ChildProcess& process = Launch();
  // A path that is no route: the answer shows that the core serves, and makes no user context.
  if (!Eventually([&] { return !process.Running() || Send("GET", "/").Status != 0; }) || !process.Running()) {
    throw std::runtime_error("the core did not start: " + process.Output());
  }
}

ChildProcess& CoreProcess::Launch() {
  std::vector<std::string> flags = options_.Arguments;
  if (options_.Service) flags.emplace_back("-service");
  return process_.emplace(commandLine(flags), surroundings());
}

int CoreProcess::Stop() {
  process_->Signal(SIGTERM);
  return Wait();
}

void CoreProcess::Kill() {
  process_->Signal(SIGKILL);
  Wait();
}

int CoreProcess::Wait() {
  const auto code = process_->Wait();
  if (!code) throw std::runtime_error("the core did not end: " + process_->Output());
  std::cerr << process_->Output();
  process_.reset();
  return *code;
}

ChildProcess CoreProcess::Run(const std::vector<std::string>& flags) const {
  return ChildProcess(commandLine(flags), surroundings());
}

void CoreProcess::SignIn(const ControlClient& client) const {
  client.Must(protocol::kLogin,
              json::Serialize(json::Object{{"email", provider_.Email}, {"password", provider_.Password}}));
  Reply nodes;
  const auto arrived = [&] {
    nodes = client.Must(protocol::kNodes);
    return nodes.At("nodes/0") != "(absent)" && nodes.At("updating") == "false";
  };
  if (!Eventually(arrived)) throw std::runtime_error("no nodes arrived: " + nodes.Body);
}

std::vector<std::string> CoreProcess::commandLine(const std::vector<std::string>& flags) const {
  std::vector<std::string> command{folder_ / "fenwa-core", "-dir", DataFolder()};
  command.insert(command.end(), flags.begin(), flags.end());
  return command;
}

ChildOptions CoreProcess::surroundings() const {
  ChildOptions child{.Environment = options_.Environment, .User = options_.User};
  child.Environment.insert({{"XDG_RUNTIME_DIR", Folder()},
                            {"TMPDIR", Folder()},
                            {"HOME", Folder()},
                            {"SSL_CERT_FILE", folder_ / "ca.pem"},
                            {"FENWA_SYSTEM_STATE", folder_ / "system.json"}});
  return child;
}

}  // namespace fenwa::testing
