#include "platform/os_version.h"

#include <sys/sysctl.h>

namespace fenwa::platform {
namespace {

std::string systemValue(const char* name) {
  char value[64] = {};
  size_t size = sizeof value - 1;
  return ::sysctlbyname(name, value, &size, nullptr, 0) == 0 ? value : "";
}

}  // namespace

std::string OSVersion() {
  const std::string version = systemValue("kern.osproductversion");
  const std::string build = systemValue("kern.osversion");
  return "macOS " + (version.empty() ? "?" : version) + (build.empty() ? "" : " (" + build + ")");
}

}  // namespace fenwa::platform
