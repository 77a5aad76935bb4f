#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/result.h"
#include "base/time.h"
#include "base/unique_fd.h"

namespace fenwa::platform {

// The system's notices that descriptors have become readable or writable. A descriptor is watched for both
// from `Watch` until it is closed, and a notice comes when its state changes, not while it stays ready: so a
// wait costs no system call of its own, and an owner that stops before a call would block gets no second
// notice for what is left. The end of input and a broken connection are the exception: they stay, and may
// have come with the last bytes; an error that passes once read, such as a datagram socket's, comes once. A
// notice for a descriptor that is gone may still come; its token tells.
class Readiness {
 public:
  struct Notice {
    uint64_t Token;
    bool Readable;  // Also at the end of input and on errors, for the call to see.
    bool Writable;
    bool ReadingEnded;  // The peer will send nothing more, or the connection is broken.
    bool WritingEnded;  // The connection is broken, or cannot be written any more.
  };

  static Result<std::unique_ptr<Readiness>> Open();
  ~Readiness();

  // A token is never zero.
  Result<> Watch(int descriptor, uint64_t token);
  // Holds back the notices that a watched descriptor has become readable, or lets them come again, with one
  // then if it is readable. For an owner that will read in a moment anyway, each would wake it for nothing.
  Result<> HoldReading(int descriptor, uint64_t token, bool held);
  // Stops watching a descriptor that stays open, so that another queue may watch it.
  void Forget(int descriptor);
  // Fills the room with notices after waiting for one at most `limit`, or without a limit. Wakes early, with
  // none, after a call to `Wake`, and may wake with none before the limit.
  size_t Wait(std::span<Notice> room, std::optional<Duration> limit);
  // From any thread.
  void Wake();

 private:
  Readiness(UniqueFd queue, UniqueFd wake, UniqueFd alarm = {})
      : queue_(std::move(queue)), wake_(std::move(wake)), alarm_(std::move(alarm)) {}
  // False when the system refused it.
  bool setAlarm(Instant due);

  UniqueFd queue_;
  UniqueFd wake_;                     // Only where the queue has no wake of its own.
  UniqueFd alarm_;                    // Only where a wait with a limit of its own costs a timer each time.
  Instant alarmAt_ = Instant::max();  // When the alarm rings, if it is set.
};

}  // namespace fenwa::platform
