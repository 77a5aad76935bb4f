#pragma once

namespace fenwa::platform {

// Has the allocator give freed memory back to the system.
void ReleaseMemory();

}  // namespace fenwa::platform
