#include "platform/memory.h"

#include <malloc/malloc.h>

namespace fenwa::platform {

// This allocator relieves all its pools, however many there are.
void LimitAllocatorPools() {}

void ReleaseMemory() { ::malloc_zone_pressure_relief(nullptr, 0); }

}  // namespace fenwa::platform
