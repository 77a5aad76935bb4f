#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace fenwa::proxy {

// Keeps freed blocks of one size for the next request. For one thread only.
class FreeList {
 public:
  FreeList() = default;
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;
  ~FreeList() {
    while (head_) ::operator delete(std::exchange(head_, head_->next));
  }

  void* Take(size_t size) {
    if (!head_) return ::operator new(size);
    --count_;
    return std::exchange(head_, head_->next);
  }

  // Frees the block instead when `limit` blocks are kept already.
  void Give(void* block, size_t limit) {
    if (!kRecycle || count_ >= limit) return ::operator delete(block);
    head_ = new (block) Block{head_};
    ++count_;
  }

 private:
  // A recycled block would hide a use after free from the sanitizer.
#ifdef __SANITIZE_ADDRESS__
  static constexpr bool kRecycle = false;
#elifdef __has_feature
  static constexpr bool kRecycle = !__has_feature(address_sanitizer);
#else
  static constexpr bool kRecycle = true;
#endif

  struct Block {
    Block* next;
  };

  Block* head_ = nullptr;
  size_t count_ = 0;
};

}  // namespace fenwa::proxy
