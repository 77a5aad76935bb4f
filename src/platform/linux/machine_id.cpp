#include "platform/machine_id.h"

#include "base/file.h"
#include "base/text.h"

namespace fenwa::platform {

Result<std::string> MachineId() {
  // A container often has neither of the first two; its host name is the nearest thing it has.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id", "/proc/sys/kernel/hostname"}) {
    const std::string text = ReadFile(path).value_or("");
    if (!Trim(text).empty()) return std::string(Trim(text));
  }
  return Fail("this computer has no machine id");
}

}  // namespace fenwa::platform
