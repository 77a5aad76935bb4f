#include "platform/login_item.h"

#include <cstdlib>

#include <fmt/format.h>

#include "platform/folders.h"

namespace fenwa::platform {
namespace {

// An argument of a desktop entry's command, which is unescaped twice: as a value, then as a quoted word.
std::string commandWord(std::string_view text) {
  std::string word = "\"";
  for (const char c : text) {
    if (c == '"' || c == '`' || c == '$') word += R"(\\)";
    word += c == '\\' ? R"(\\\\)" : c == '%' ? "%%" : c == '\n' ? R"(\n)" : std::string(1, c);
  }
  return word + '"';
}

}  // namespace

Result<std::filesystem::path> LoginItem::file() const {
  const std::string name = "autostart/" + bundleId_ + ".login.desktop";
  if (const char* folder = std::getenv("XDG_CONFIG_HOME"); folder && *folder == '/') {
    return std::filesystem::path(folder) / name;
  }
  auto path = HomeFolder();
  if (path) *path /= ".config/" + name;
  return path;
}

std::string LoginItem::entryFor(const std::filesystem::path& program) const {
  return fmt::format("[Desktop Entry]\nType=Application\nName={}\nExec={} {}\n", bundleId_,
                     commandWord(program.string()), kAutostartArgument);
}

}  // namespace fenwa::platform
