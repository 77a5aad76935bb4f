#include "core/app/system/firewall.h"

#include <algorithm>

#include "base/text.h"

namespace fenwa::app {

void AllowLanShare(platform::Tools& tools, corelog::Log& log, const std::string& program) {
  const Context ctx = Context().WithTimeout(10s);
  const auto ask = [&](std::vector<std::string> arguments) {
    return tools.Run(ctx, {.Program = platform::kSocketfilterfw, .Arguments = std::move(arguments)})
        .Combined();
  };
  const auto listed = [&] {
    const std::string programs = ask({"--listapps"});
    return std::ranges::any_of(Split(programs, "\n"), [&](std::string_view line) {
      const auto entry = Cut(line, " : ");
      return entry && Trim(entry->second) == program;
    });
  };

  const std::string state = ask({"--getglobalstate"});
  if (!state.contains("State = ") || state.contains("State = 0")) return;
  if (ask({"--getblockall"}).contains("block all state set to enabled") || listed()) return;

  ask({"--add", program});
  ask({"--unblockapp", program});
  if (listed() && !ask({"--getappblocked", program}).contains("is blocked")) {
    log.Note(corelog::Level::Info,
             "局域网共享：macOS 防火墙已打开，已允许本软件接收局域网连接（可以在系统的防火墙选项里改）");
  } else {
    log.Note(corelog::Level::Warn,
             "局域网共享：macOS 防火墙已打开，没能允许本软件接收局域网连接，局域网里的设备可能连不上。"
             "可以在系统的防火墙选项里手动允许本软件");
  }
}

}  // namespace fenwa::app
