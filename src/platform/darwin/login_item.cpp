#include "platform/login_item.h"

#include "platform/folders.h"

namespace fenwa::platform {
namespace {

std::string xmlString(std::string_view text) {
  std::string element = "<string>";
  for (const char c : text)
    element += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return element + "</string>";
}

}  // namespace

Result<std::filesystem::path> LoginItem::file() const {
  auto path = HomeFolder();
  if (path) *path /= "Library/LaunchAgents/" + bundleId_ + ".login.plist";
  return path;
}

std::string LoginItem::entryFor(const std::filesystem::path& program) const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n<key>Label</key>" +
         xmlString(bundleId_ + ".login") + "\n<key>ProgramArguments</key><array>" +
         xmlString(program.string()) + xmlString(kAutostartArgument) +
         "</array>\n"
         "<key>RunAtLoad</key><true/>\n"
         "<key>LimitLoadToSessionType</key><string>Aqua</string>\n"
         "<key>ProcessType</key><string>Interactive</string>\n"
         "</dict></plist>\n";
}

}  // namespace fenwa::platform
