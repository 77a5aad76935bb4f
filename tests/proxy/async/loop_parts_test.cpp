#include <malloc.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proxy/async/loop.h"
#include "proxy/async/task.h"
#include "proxy/bytes/buffer.h"
#include "proxy/engine/this_computer.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::proxy {
namespace {

using testing::Must;

// What the parts below saw of their lives, across the threads.
struct Lives {
  std::mutex Mutex;
  std::vector<std::string> Events;

  void Note(std::string event) {
    const std::lock_guard lock(Mutex);
    Events.push_back(std::move(event));
  }
};
Lives lives;

template <char kName>
struct Part {
  Part() : thread(std::this_thread::get_id()) { lives.Note(std::string("made ") + kName); }
  ~Part() {
    lives.Note(std::string("freed ") + kName + (std::this_thread::get_id() == thread ? "" : " elsewhere"));
  }
  std::thread::id thread;
};

// Two loops each make their own parts when first asked, and free them, the last made first, on their own
// threads by the time they have stopped. A thread that is not a loop's has none.
TEST(LoopParts, EachLoopHoldsItsOwnAndFreesThemWhenItEnds) {
  auto first = Must(Loop::Start());
  auto second = Must(Loop::Start());
  std::vector<void*> held(4);
  ASSERT_TRUE(first->Call([&] {
    held[0] = Loop::Held<Part<'a'>>();
    held[1] = Loop::Held<Part<'b'>>();
    EXPECT_EQ(Loop::Held<Part<'a'>>(), held[0]);
  }));
  ASSERT_TRUE(second->Call([&] { held[2] = Loop::Held<Part<'a'>>(); }));
  EXPECT_NE(held[0], nullptr);
  EXPECT_NE(held[2], nullptr);
  EXPECT_NE(held[0], held[2]);
  EXPECT_EQ(Loop::Held<Part<'a'>>(), nullptr);

  first->Stop();
  {
    const std::lock_guard lock(lives.Mutex);
    EXPECT_EQ(lives.Events, (std::vector<std::string>{"made a", "made b", "made a", "freed b", "freed a"}));
  }
  second.reset();
  const std::lock_guard lock(lives.Mutex);
  EXPECT_EQ(lives.Events.back(), "freed a");
  EXPECT_EQ(lives.Events.size(), 6u);
}

// This computer's addresses are watched through a socket of the loop's, which goes with it; a thread that is
// not a loop's reads them when it asks, and keeps no socket open.
TEST(LoopParts, TheAddressWatchIsALoopsAndGoesWithIt) {
  const IP far = *IP::Parse("192.0.2.1");
  const size_t before = testing::OpenDescriptors();
  auto loop = Must(Loop::Start());
  const size_t withLoop = testing::OpenDescriptors();
  ASSERT_TRUE(loop->Call([&] { EXPECT_FALSE(IsThisComputer(far)); }));
  EXPECT_EQ(testing::OpenDescriptors(), withLoop + 1);
  loop.reset();
  EXPECT_EQ(testing::OpenDescriptors(), before);

  EXPECT_FALSE(IsThisComputer(far));
  EXPECT_EQ(testing::OpenDescriptors(), before);
}

// A coroutine made on a thread that is not a loop's may end on a loop, which keeps its frame's block for the
// next frame of that size, up to 15 bytes larger: the block must hold the largest of them.
TEST(LoopParts, AFrameMadeOffALoopLeavesABlockThatAnyFrameOfItsSizeFits) {
  constexpr size_t kMade = 33;
  constexpr size_t kLargestAlike = 48;
  void* made = detail::PooledFrame::operator new(kMade);
  EXPECT_GE(::malloc_usable_size(made), kLargestAlike);
  auto loop = Must(Loop::Start());
  ASSERT_TRUE(loop->Call([&] {
    detail::PooledFrame::operator delete(made, kMade);
    void* taken = detail::PooledFrame::operator new(kLargestAlike);
    EXPECT_GE(::malloc_usable_size(taken), kLargestAlike);
    detail::PooledFrame::operator delete(taken, kLargestAlike);
  }));
}

// The sanitizers keep a heap of their own, which the allocator's figures do not show.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(LoopParts, AThreadThatIsNotALoopsKeepsNoBlocks) {
  const auto heapInUse = [] {
    const struct mallinfo2 heap = ::mallinfo2();
    return static_cast<long>(heap.uordblks + heap.hblkhd);
  };
  const long before = heapInUse();
  for (int i = 0; i < 4; ++i) (void)Buffer::ForRead().Reserve(Buffer::kReadSize);
  EXPECT_LT(heapInUse() - before, 64 * 1024);
}
#endif

}  // namespace
}  // namespace fenwa::proxy
