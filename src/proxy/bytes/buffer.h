#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace fenwa::proxy {

class BufferShare;

// Bytes on their way through the proxy, in a block from the calling loop's pool, or from the allocator on a
// thread that is not a loop's. A buffer that has been consumed holds no block, which keeps idle connections
// small.
class Buffer {
 public:
  // The most that one read from a socket takes. A bulk stream's reads fill it, and each read and send costs
  // the process far more than its bytes do, so it is large.
  static constexpr size_t kReadSize = 512 * 1024;
  // What one read takes until the stream shows itself bulk, and while the bytes would wait to be written: a
  // block held by a write that waits is what a stalled download costs.
  static constexpr size_t kSmallRead = 64 * 1024;

  Buffer() = default;
  explicit Buffer(std::string_view bytes) { Append(bytes); }
  // The bytes of the blocks that buffers hold now, in the whole process: what waits in the proxy to be read
  // or written, and the room of the reads under way.
  static size_t Held();
  // The most that they have held since `ResetPeak`, which starts it again from what they hold then.
  static size_t Peak();
  static void ResetPeak();

  // Empty, with room for `size` bytes and, in front of them, for the unfinished frame of the last read;
  // charged to `share`, if any.
  static Buffer ForRead(size_t size = kReadSize, BufferShare* share = nullptr);
  // The same with no room in front, for a read that a full share holds to a crumb: a frame cut there is
  // copied together with the next read instead.
  static Buffer ForCrumb(size_t size, BufferShare* share);

  Buffer(Buffer&& other) noexcept { swap(other); }
  Buffer& operator=(Buffer&& other) noexcept;
  ~Buffer();

  bool Empty() const { return begin_ == end_; }
  size_t Size() const { return end_ - begin_; }
  std::string_view View() const { return {block_ + begin_, Size()}; }

  // Room for `count` more bytes; `Commit` then says how many were written.
  std::span<char> Reserve(size_t count);
  void Commit(size_t count) { end_ += count; }
  // Adds `count` bytes for the caller to fill.
  char* Extend(size_t count);
  void Append(std::string_view bytes);
  void Append(Buffer next);
  // Drops bytes from the front.
  void Consume(size_t count);
  // Moves the bytes of a read that took much less than its room to a smaller block, keeping the room in
  // front of them: a buffer may wait long to be written, and then holds no more than its bytes.
  void Fit();
  // Counts the block in `share`, or in none, from now until it is freed; so too the blocks that it grows
  // into. A buffer that has been consumed is charged to none.
  void ChargeTo(BufferShare* share);

 private:
  void swap(Buffer& other) noexcept;

  char* block_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  BufferShare* share_ = nullptr;
};

}  // namespace fenwa::proxy
