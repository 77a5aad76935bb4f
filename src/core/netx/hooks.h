#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ranges>
#include <shared_mutex>
#include <vector>

namespace fenwa::netx {

// Keeps a hook installed. Once it is destroyed the hook is not running and is never called again, so the hook
// must not destroy it.
using Registration = std::shared_ptr<void>;

// Functions installed by objects that may end before their caller does.
template <class Signature>
class Hooks {
 public:
  [[nodiscard]] Registration Add(std::function<Signature> function) {
    auto slot = std::make_shared<Slot>();
    slot->Function = std::move(function);
    const std::lock_guard lock(mutex_);
    std::erase_if(slots_, [](const auto& other) { return other.expired(); });
    slots_.push_back(slot);
    return Registration(slot.get(), [slot](void*) {
      const std::lock_guard idle(slot->Running);
      slot->Function = nullptr;
    });
  }

  void CallAll(const auto&... arguments) const {
    for (const auto& slot : newestFirst()) {
      const std::shared_lock running(slot->Running);
      if (slot->Function) slot->Function(arguments...);
    }
  }

  // Asks the newest function first, and the older ones while the answer is empty or false.
  auto Ask() const {
    typename std::function<Signature>::result_type answer{};
    for (const auto& slot : newestFirst()) {
      const std::shared_lock running(slot->Running);
      if (slot->Function) answer = slot->Function();
      if (isSet(answer)) break;
    }
    return answer;
  }

 private:
  struct Slot {
    std::shared_mutex Running;
    std::function<Signature> Function;
  };

  static bool isSet(const auto& answer) {
    if constexpr (std::ranges::range<decltype(answer)>) {
      return !answer.empty();
    } else {
      return static_cast<bool>(answer);
    }
  }

  std::vector<std::shared_ptr<Slot>> newestFirst() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Slot>> live;
    for (const auto& slot : slots_ | std::views::reverse) {
      if (auto held = slot.lock()) live.push_back(std::move(held));
    }
    return live;
  }

  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<Slot>> slots_;
};

}  // namespace fenwa::netx
