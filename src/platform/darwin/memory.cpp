#include "platform/memory.h"

#include <malloc/malloc.h>

namespace fenwa::platform {

void ReleaseMemory() { ::malloc_zone_pressure_relief(nullptr, 0); }

}  // namespace fenwa::platform
