#include "proxy/engine/splice.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "platform/splice.h"
#include "proxy/async/descriptor.h"
#include "proxy/async/loop.h"
#include "proxy/bytes/buffer_share.h"
#include "proxy/transport/descriptor_share.h"
#include "proxy/transport/socket.h"

namespace fenwa::proxy {
namespace {

// A pipe costs nothing while it is empty, and a larger one takes fewer calls for the same bytes.
constexpr size_t kPipeSize = 1 << 20;
// Each loop's pipes, out of the descriptors that the process keeps for itself: two each.
constexpr int kPipesPerLoop = 8;
// As a socket stream's reads do, a direction that always finds more to move lets others go first now and
// then.
constexpr unsigned kMovesPerTurn = 4;

std::atomic<int64_t> spliced{0};

// A pipe's ends moved beyond the proxied connections' part, so that however many connections splice, the
// pipes take none of their descriptors.
std::optional<platform::SplicePipe> openPipe() {
  auto made = platform::OpenSplicePipe(kPipeSize);
  if (!made) return std::nullopt;
  const auto aside = [](UniqueFd& end) {
    end.Reset(::fcntl(end.Get(), F_DUPFD_CLOEXEC, FirstOwnDescriptor()));
    return static_cast<bool>(end);
  };
  if (!aside(made->ReadEnd) || !aside(made->WriteEnd)) return std::nullopt;
  return std::move(*made);
}

// A loop's pipes, which go with it. They are made as they are first needed, and a pipe that was dropped with
// bytes in it is closed, since nothing could tell those bytes from the next.
class PipePool {
 public:
  std::optional<platform::SplicePipe> Take() {
    if (!idle_.empty()) {
      platform::SplicePipe pipe = std::move(idle_.back());
      idle_.pop_back();
      return pipe;
    }
    if (made_ == kPipesPerLoop) return std::nullopt;
    auto pipe = openPipe();
    if (pipe) ++made_;
    return pipe;
  }

  void Give(platform::SplicePipe pipe, bool empty) {
    if (empty) {
      idle_.push_back(std::move(pipe));
    } else {
      --made_;
    }
  }

 private:
  std::vector<platform::SplicePipe> idle_;
  int made_ = 0;
};

// A pipe of the current loop for as long as bytes are in it, going back to its pool however the direction
// ends; none on a thread that is not a loop's.
class LentPipe {
 public:
  LentPipe() : pool_(Loop::Held<PipePool>()), pipe_(pool_ ? pool_->Take() : std::nullopt) {}
  LentPipe(const LentPipe&) = delete;
  LentPipe& operator=(const LentPipe&) = delete;
  ~LentPipe() {
    if (pipe_) pool_->Give(std::move(*pipe_), held_ == 0);
  }

  explicit operator bool() const { return pipe_.has_value(); }
  int ReadEnd() const { return pipe_->ReadEnd.Get(); }
  int WriteEnd() const { return pipe_->WriteEnd.Get(); }
  size_t Held() const { return held_; }
  void Filled(size_t count) { held_ += count; }
  void Emptied(size_t count) { held_ -= count; }

 private:
  PipePool* pool_;
  std::optional<platform::SplicePipe> pipe_;
  size_t held_ = 0;
};

// Passes on what was taken, from the pipe or else from the buffer; false when `to` has failed.
Task<bool> giveAll(LentPipe& pipe, const Buffer& copied, Stream& to, Descriptor& out) {
  if (!pipe) co_return static_cast<bool>(co_await to.Write(copied.View()));
  while (pipe.Held() > 0) {
    const ssize_t given = platform::Splice(pipe.ReadEnd(), out.Get(), pipe.Held());
    if (given > 0) {
      pipe.Emptied(given);
    } else if (errno == EAGAIN) {
      co_await out.Writable();
    } else if (errno != EINTR) {
      co_return false;
    }
  }
  co_return true;
}

}  // namespace

bool CanSplice(Stream& from, Stream& to) {
  return from.PlainSocket() && to.PlainSocket() && platform::CanSplice();
}

// Like a socket stream's reads, this waits only once a call has found nothing to take, so that no bytes are
// left behind without a notice to come for them.
Task<SplicedEnd> SpliceRest(Stream& from, Stream& to, Meter& meter, int64_t Traffic::* direction) {
  Descriptor& in = *from.PlainSocket();
  Descriptor& out = *to.PlainSocket();
  in.Drained(false);  // What the stream left is taken at once.
  for (unsigned moves = 0;;) {
    if (in.Drained() || moves == kMovesPerTurn) {
      moves = 0;
      co_await in.ReadTurn();
    }
    LentPipe pipe;
    Buffer copied;
    ssize_t taken = 0;
    if (pipe) {
      taken = platform::Splice(in.Get(), pipe.WriteEnd(), kPipeSize);
    } else {
      // No more than `to` takes at once, so that a stalled reader leaves the bytes in the system's buffers,
      // and a crumb while the share of `from` is full.
      const bool crumb = BufferShare::Crumbs(from.Share());
      const size_t size =
          crumb ? BufferShare::kCrumb : std::clamp(to.Room(), Buffer::kSmallRead, Buffer::kReadSize);
      copied = crumb ? Buffer::ForCrumb(size, from.Share()) : Buffer::ForRead(size, from.Share());
      taken = ::recv(in.Get(), copied.Reserve(size).data(), size, 0);
    }
    if (taken < 0 && WouldBlock()) {
      in.Drained(errno == EAGAIN);
      continue;
    }
    if (taken <= 0) co_return {.ReadFailure = taken < 0 ? errno : 0};
    meter.Count(direction, taken);
    if (pipe) {
      spliced.fetch_add(taken, std::memory_order_relaxed);
      pipe.Filled(taken);
    } else {
      copied.Commit(taken);
      copied.Fit();
    }
    if (!co_await giveAll(pipe, copied, to, out)) co_return {.WriteFailed = true};
    ++moves;
  }
}

int64_t SplicedBytes() { return spliced.load(std::memory_order_relaxed); }

}  // namespace fenwa::proxy
