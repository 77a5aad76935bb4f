#include "platform/memory.h"

#include <malloc.h>

namespace fenwa::platform {

void ReleaseMemory() { ::malloc_trim(0); }

}  // namespace fenwa::platform
