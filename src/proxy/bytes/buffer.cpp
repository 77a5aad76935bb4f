#include "proxy/bytes/buffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "proxy/async/free_list.h"
#include "proxy/async/loop.h"
#include "proxy/bytes/buffer_share.h"

namespace fenwa::proxy {
namespace {

// More than the largest frame of any protocol, but for WebSocket, whose frames are not held back.
constexpr size_t kHeadroom = 18 * 1024;

// A datagram, a frame, and a small or a whole read with what the protocols add to it.
constexpr std::array<size_t, 4> kBlockSizes = {2 * 1024, 20 * 1024, Buffer::kSmallRead + 32 * 1024,
                                               Buffer::kReadSize + 32 * 1024};
constexpr std::array<size_t, 4> kBlocksKept = {256, 32, 16, 8};

// A loop's blocks, for each size.
struct Blocks : std::array<FreeList, kBlockSizes.size()> {};
// Buffers may end on another thread than the one they were filled on.
std::atomic<size_t> held{0};
std::atomic<size_t> peak{0};

size_t sizeClass(size_t size) { return std::ranges::lower_bound(kBlockSizes, size) - kBlockSizes.begin(); }

// The pool of a size that the calling loop keeps, or none.
FreeList* poolOf(size_t index) {
  if (index >= kBlockSizes.size()) return nullptr;
  Blocks* blocks = Loop::Held<Blocks>();
  return blocks ? &(*blocks)[index] : nullptr;
}

}  // namespace

Buffer Buffer::ForRead(size_t size, BufferShare* share) {
  Buffer buffer;
  buffer.share_ = share;
  buffer.Reserve(kHeadroom + size);
  buffer.begin_ = buffer.end_ = kHeadroom;
  return buffer;
}

Buffer Buffer::ForCrumb(size_t size, BufferShare* share) {
  Buffer buffer;
  buffer.share_ = share;
  buffer.Reserve(size);
  return buffer;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  Buffer(std::move(other)).swap(*this);
  return *this;
}

size_t Buffer::Held() { return held.load(std::memory_order_relaxed); }

size_t Buffer::Peak() { return peak.load(std::memory_order_relaxed); }

void Buffer::ResetPeak() { peak.store(Held(), std::memory_order_relaxed); }

Buffer::~Buffer() {
  if (!block_) return;
  held.fetch_sub(capacity_, std::memory_order_relaxed);
  if (share_) share_->free(capacity_);
  const size_t index = sizeClass(capacity_);
  if (FreeList* pool = poolOf(index)) {
    pool->Give(block_, kBlocksKept[index]);
  } else {
    ::operator delete(block_);
  }
}

std::span<char> Buffer::Reserve(size_t count) {
  if (capacity_ - end_ < count) {
    const size_t needed = Size() + count;
    const size_t index = sizeClass(needed);
    Buffer larger;
    larger.share_ = share_;
    // A block of a pooled size may go back to a pool, another loop's too, wherever it was made.
    larger.capacity_ = index < kBlockSizes.size() ? kBlockSizes[index] : 2 * needed;
    FreeList* pool = poolOf(index);
    larger.block_ =
        static_cast<char*>(pool ? pool->Take(larger.capacity_) : ::operator new(larger.capacity_));
    const size_t now = held.fetch_add(larger.capacity_, std::memory_order_relaxed) + larger.capacity_;
    for (size_t seen = peak.load(std::memory_order_relaxed);
         now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed);) {
    }
    if (share_) share_->charge(larger.capacity_);
    larger.end_ = View().copy(larger.block_, Size());
    swap(larger);
  }
  return {block_ + end_, count};
}

char* Buffer::Extend(size_t count) {
  char* room = Reserve(count).data();
  Commit(count);
  return room;
}

void Buffer::Append(std::string_view bytes) { bytes.copy(Extend(bytes.size()), bytes.size()); }

void Buffer::Append(Buffer next) {
  if (!share_) ChargeTo(next.share_);
  if (Size() > next.begin_) return Append(next.View());
  next.begin_ -= Size();
  View().copy(next.block_ + next.begin_, Size());
  swap(next);
}

void Buffer::Consume(size_t count) {
  begin_ += count;
  if (Empty()) *this = Buffer();
}

void Buffer::Fit() {
  if (sizeClass(kHeadroom + Size()) >= sizeClass(capacity_)) return;
  Buffer fitted = ForRead(Size(), share_);
  fitted.Append(View());
  swap(fitted);
}

void Buffer::ChargeTo(BufferShare* share) {
  if (share == share_) return;
  if (block_ && share_) share_->free(capacity_);
  if (block_ && share) share->charge(capacity_);
  share_ = share;
}

void Buffer::swap(Buffer& other) noexcept {
  std::swap(block_, other.block_);
  std::swap(capacity_, other.capacity_);
  std::swap(begin_, other.begin_);
  std::swap(end_, other.end_);
  std::swap(share_, other.share_);
}

}  // namespace fenwa::proxy
