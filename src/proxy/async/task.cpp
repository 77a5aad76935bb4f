#include "proxy/async/task.h"

#include <array>

#include "proxy/async/free_list.h"
#include "proxy/async/loop.h"

namespace fenwa::proxy::detail {
namespace {

// As fine as the allocator's own steps, since an open connection holds a dozen frames all its life and a
// coarser size would be room that none of them uses.
constexpr size_t kGranule = 16;
constexpr size_t kKeptPerSize = 32;

// A loop's; a thread that is not a loop's has its frames from the allocator alone.
constexpr size_t kPooledSizes = 3072 / kGranule;
struct Frames : std::array<FreeList, kPooledSizes> {};

size_t granules(size_t size) { return (size + kGranule - 1) / kGranule; }

}  // namespace

// A frame made off a loop may end on one and have its block kept there for a larger frame of its size, so
// every block of a pooled size is as large as its size allows.
void* PooledFrame::operator new(size_t size) {
  const size_t index = granules(size);
  if (index >= kPooledSizes) return ::operator new(size);
  Frames* frames = Loop::Held<Frames>();
  return frames ? (*frames)[index].Take(index * kGranule) : ::operator new(index * kGranule);
}

void PooledFrame::operator delete(void* frame, size_t size) {
  const size_t index = granules(size);
  Frames* frames = index < kPooledSizes ? Loop::Held<Frames>() : nullptr;
  if (!frames) return ::operator delete(frame);
  (*frames)[index].Give(frame, kKeptPerSize);
}

}  // namespace fenwa::proxy::detail
