#pragma once

namespace fenwa::platform {

// Keeps a burst of short-lived threads from leaving memory behind that ReleaseMemory cannot reach. Called
// before the first thread starts.
void LimitAllocatorPools();

// Has the allocator give freed memory back to the system.
void ReleaseMemory();

}  // namespace fenwa::platform
