#include "support/sandbox/sandbox.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <fmt/format.h>

#include "base/file.h"
#include "base/json.h"
#include "support/expect.h"

namespace fenwa::testing {
namespace {

std::vector<std::string> commandLine(const SandboxOptions& options, const TempDir& folder) {
  std::vector<std::string> command = options.Launcher;
  command.insert(command.end(),
                 {PYTHON, "-SP", "-m", "sandbox", folder.Path(), "--panel-type", options.PanelType,
                  "--address", options.Address, "--tenant-id", options.TenantId});
  if (options.RunNodes) command.insert(command.end(), {"--peers", PeerProgram("ss-server").parent_path()});
  return command;
}

std::string exchange(const std::string& socketPath, std::string_view request) {
  const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::system_error(errno, std::generic_category(), "sandbox control");
  }
  Must(WriteAll(fd.Get(), request));
  std::string answer;
  char piece[16384];
  for (ssize_t size; (size = TEMP_FAILURE_RETRY(::read(fd.Get(), piece, sizeof piece))) > 0;) {
    answer.append(piece, static_cast<size_t>(size));
  }
  return answer;
}

json::Value command(const TempDir& folder, std::string_view name, json::Object arguments = {}) {
  arguments["command"] = name;
  auto answer =
      Must(json::Decode<json::Object>(exchange(folder / "control.sock", json::Serialize(arguments) + "\n")));
  if (const auto* error = answer.if_contains("error")) {
    throw std::runtime_error(fmt::format("sandbox {}: {}", name, json::Serialize(*error)));
  }
  return answer["result"];
}

}  // namespace

Sandbox::Sandbox(const SandboxOptions& options)
    : process_(commandLine(options, folder_), {.Environment = {{"PYTHONPATH", SourceDir()}}}) {
  const auto manifest = folder_ / "sandbox.json";
  if (!Eventually([&] { return exists(manifest) || !process_.Running(); }, 120s) || !exists(manifest)) {
    throw std::runtime_error("the sandbox did not start: " + process_.Output());
  }
  info_ = Must(json::Decode<SandboxInfo>(Must(ReadFile(manifest))));
}

std::filesystem::path Sandbox::TenantFile() const { return folder_ / "tenant.windows.json"; }

std::string Sandbox::TenantJson(std::string_view overrides) const {
  auto settings = Must(json::Decode<json::Object>(Must(ReadFile(TenantFile()))));
  for (const auto& member : Must(json::Decode<json::Object>(overrides)))
    settings[member.key()] = member.value();
  return json::Serialize(settings);
}

void Sandbox::Inject(const SandboxFault& fault) {
  command(folder_, "inject", json::ToValue(fault).as_object());
}

void Sandbox::Answer(const std::string& path, std::string_view data) {
  Inject({.Path = path, .Body = fmt::format(R"({{"data":{}}})", data)});
}

void Sandbox::Lift(std::string_view path) { command(folder_, "lift", {{"path", path}}); }

std::vector<SandboxRequest> Sandbox::Received(std::string_view path) const {
  return Must(json::FromValue<std::vector<SandboxRequest>>(command(folder_, "received", {{"path", path}})));
}

bool Sandbox::AwaitReceived(std::string_view path, size_t count) const {
  return Eventually([&] { return Received(path).size() >= count; });
}

void Sandbox::ForgetReceived() { command(folder_, "forget"); }

void Sandbox::Stop(std::string_view name) { command(folder_, "stop", {{"name", name}}); }

void Sandbox::Start(std::string_view name) { command(folder_, "start", {{"name", name}}); }

int Sandbox::Connections(std::string_view name) const {
  return Must(json::FromValue<int>(command(folder_, "connections", {{"name", name}})));
}

void Sandbox::SetNodeDelay(std::string_view name, std::chrono::milliseconds delay) {
  command(folder_, "delay", {{"name", name}, {"milliseconds", delay.count()}});
}

void Sandbox::SkewClock(std::chrono::seconds skew) {
  command(folder_, "skew_clock", {{"seconds", skew.count()}});
}

std::string Sandbox::Get(std::string_view path) const {
  return json::Serialize(command(folder_, "get", {{"path", path}}));
}

void Sandbox::Set(std::string_view path, std::string_view json) {
  command(folder_, "set", {{"path", path}, {"value", Must(json::Parse(json))}});
}

void Sandbox::RevokeSignIns() { Set("user/tokens", "[]"); }

void Sandbox::ReplaceSubscription(std::string_view body) {
  command(folder_, "set", {{"path", "subscription/body"}, {"value", body}});
}

void Sandbox::Pay(std::string_view tradeNo) { command(folder_, "pay", {{"trade_no", tradeNo}}); }

void Sandbox::AnswerTicket(int64_t id, std::string_view message) {
  command(folder_, "answer_ticket", {{"ticket", id}, {"message", message}});
}

void Sandbox::PublishRelease(int versionCode, int size, std::optional<std::string> signature,
                             std::optional<std::string> bundle) {
  json::Object arguments{{"code", versionCode}, {"size", size}};
  if (signature) arguments["signature"] = *signature;
  if (bundle) arguments["bundle"] = *bundle;
  command(folder_, "publish_release", arguments);
}

}  // namespace fenwa::testing
