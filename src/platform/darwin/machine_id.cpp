#include "platform/machine_id.h"

#include <unistd.h>
#include <uuid/uuid.h>

namespace fenwa::platform {

Result<std::string> MachineId() {
  // The hardware UUID that ioreg shows as IOPlatformUUID.
  uuid_t id;
  const timespec limit{.tv_sec = 5, .tv_nsec = 0};
  if (::gethostuuid(id, &limit) != 0) return FailErrno("gethostuuid");
  uuid_string_t text;
  ::uuid_unparse_upper(id, text);
  return std::string(text);
}

}  // namespace fenwa::platform
