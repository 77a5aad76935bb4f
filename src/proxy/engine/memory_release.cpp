#include "proxy/engine/memory_release.h"

#include <algorithm>
#include <cstddef>

#include "platform/memory.h"
#include "proxy/async/loop.h"
#include "proxy/bytes/buffer.h"

namespace fenwa::proxy {
namespace {

constexpr Duration kLook = 1s;
// A fall that is worth the allocator's walk over its memory: at least this much, and at least half the peak.
constexpr size_t kFall = 8 << 20;

}  // namespace

MemoryRelease::MemoryRelease() { tasks_.Spawn(watch()); }

Task<> MemoryRelease::watch() {
  for (size_t peak = 0;;) {
    co_await Sleep(kLook);
    const size_t held = Buffer::Held();
    peak = std::max(peak, held);
    if (peak - held < kFall || held > peak / 2) continue;
    platform::ReleaseMemory();
    peak = held;
  }
}

}  // namespace fenwa::proxy
