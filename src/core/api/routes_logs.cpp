#include <fmt/chrono.h>

#include "base/file.h"
#include "core/api/routes.h"
#include "core/app/app.h"
#include "platform/os_version.h"

namespace fenwa::api {
namespace {

constexpr size_t kExportedFileBytes = 64 << 10;

struct LogList {
  std::vector<corelog::Line> Lines;
  bool Verbose = false;

  void Describe(auto& field) {
    field("lines", Lines);
    field("verbose", Verbose);
  }
};

struct Switch {
  bool On = false;

  void Describe(auto& field) { field("on", On, json::kRequired); }
};

std::string headerLine(const Call& call) {
  const app::Machine& machine = call.Host.Machine();
  return fmt::format("{} {} ({}) · {} · {} · {} · {:%F %T %z}\r\n", machine.Tenant.AppName,
                     machine.Tenant.VersionName, machine.Tenant.VersionCode, platform::OSVersion(),
                     machine.ServiceMode ? "系统服务" : "用户进程", call.Engine.Status().State,
                     fmt::localtime(UnixSeconds(machine.Clock.Now())));
}

// The file reaches back over earlier runs but holds only warnings and errors; the memory is the reverse.
Response exportLogs(const Call& call) {
  std::string file = ReadFileTail(call.LogFile, kExportedFileBytes).value_or("");
  if (file.size() == kExportedFileBytes) file.erase(0, file.find('\n') + 1);
  std::string logs = "【日志文件】\r\n" + file + "\r\n【本次运行】\r\n";
  for (const corelog::Line& line : call.Log.Lines()) logs += line.String();
  return {.Body = headerLine(call) + "\r\n" + call.App.NetworkReport({}) + call.Log.Mask(logs),
          .ContentType = "text/plain; charset=utf-8"};
}

}  // namespace

void AddLogRoutes(RouteTable& routes) {
  routes.Add(protocol::kLogs, [](const Call& call) { return LogList{call.Log.Lines(), call.Log.Verbose()}; });
  routes.Add<Switch>(protocol::kLogsVerbose,
                     [](const Call& call, const Switch& verbose) { call.Log.SetVerbose(verbose.On); });
  routes.Add(protocol::kLogsClear, [](const Call& call) { call.Log.Clear(); });
  routes.Add(protocol::kLogsExport, exportLogs);
}

}  // namespace fenwa::api
