/*
 * Names the system by its kernel release, or "Linux ?" when uname fails.
 */
#include "platform/os_version.h"

#include <sys/utsname.h>

namespace fenwa::platform {

std::string OSVersion() {
  utsname system{};
  return std::string("Linux ") + (::uname(&system) == 0 ? system.release : "?");
}

}  // namespace fenwa::platform
