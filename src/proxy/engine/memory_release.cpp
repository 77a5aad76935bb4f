#include "proxy/engine/memory_release.h"

#include <cstddef>

#include "platform/memory.h"
#include "proxy/async/loop.h"
#include "proxy/bytes/buffer.h"

namespace fenwa::proxy {
namespace {

// Connections that end together are looked at together.
constexpr Duration kSettle = 1s;
// A fall that is worth the allocator's walk over its memory: at least this much, and at least half the peak.
constexpr size_t kFall = 8 << 20;

}  // namespace

MemoryRelease::MemoryRelease() { tasks_.Spawn(watch()); }

Task<> MemoryRelease::watch() {
  for (;;) {
    co_await ended_.Wait();
    ended_.Reset();
    co_await Sleep(kSettle);
    const size_t held = Buffer::Held();
    const size_t peak = Buffer::Peak();
    if (peak < held + kFall || held > peak / 2) continue;
    platform::ReleaseMemory();
    Buffer::ResetPeak();
  }
}

}  // namespace fenwa::proxy
