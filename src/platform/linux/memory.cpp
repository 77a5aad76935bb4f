/*
 * Limits malloc to two arenas, and hands free heap memory back to the system.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace fenwa::platform {

void LimitAllocatorPools() { ::mallopt(M_ARENA_MAX, 2); }

void ReleaseMemory() { ::malloc_trim(0); }

}  // namespace fenwa::platform
