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

void* PooledFrame::operator new(size_t size) {
  const size_t index = granules(size);
  Frames* frames = index < kPooledSizes ? Loop::Held<Frames>() : nullptr;
  return frames ? (*frames)[index].Take(index * kGranule) : ::operator new(size);
}

void PooledFrame::operator delete(void* frame, size_t size) {
  const size_t index = granules(size);
  Frames* frames = index < kPooledSizes ? Loop::Held<Frames>() : nullptr;
  if (!frames) return ::operator delete(frame);
  (*frames)[index].Give(frame, kKeptPerSize);
}

}  // namespace fenwa::proxy::detail
