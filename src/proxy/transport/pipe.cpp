#include "proxy/transport/pipe.h"

#include <algorithm>

#include "base/defer.h"
#include "proxy/async/event.h"
#include "proxy/bytes/buffer_share.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

// The bytes on offer stay the writer's until the reader takes them, so that they are held once: a reader that
// is slow to take them costs one block, where a copy here would cost another.
struct Direction {
  Task<> Change() {
    changed.Reset();
    return changed.Wait();
  }

  std::string_view offered;
  size_t wanted = 0;  // What the reader asked for while it waits; nothing once it has taken.
  bool finished = false;
  bool broken = false;
  Event changed;
  BufferShare* share = nullptr;  // What the reader's copies are charged to.
};

class PipeEnd final : public Stream {
 public:
  PipeEnd(std::shared_ptr<Direction> in, std::shared_ptr<Direction> out)
      : in_(std::move(in)), out_(std::move(out)) {}

  ~PipeEnd() override {
    for (Direction* direction : {in_.get(), out_.get()}) {
      direction->broken = true;
      direction->changed.Set();
    }
  }

  Task<Result<>> Write(std::string_view bytes) override {
    if (bytes.empty()) co_return {};
    out_->offered = bytes;
    // A write that is cancelled takes back what it offered.
    const Defer withdraw([this] { out_->offered = {}; });
    out_->changed.Set();
    while (!out_->offered.empty()) {
      if (out_->broken) co_return Fail(std::string(failure::kBrokenPipe));
      co_await out_->Change();
    }
    co_return {};
  }

  // The reader's, since what it writes on is behind this end.
  size_t Room() override { return out_->wanted; }

  // Both ends are one connection's, so both are charged alike, whichever end learns whose it is.
  void ChargeTo(BufferShare* share) override {
    Stream::ChargeTo(share);
    in_->share = out_->share = share;
  }

  Task<Result<>> CloseWrite() override {
    out_->finished = true;
    out_->changed.Set();
    co_return {};
  }

 private:
  Task<Result<Buffer>> receive(size_t most) override {
    in_->wanted = most;
    const Defer taken([this] { in_->wanted = 0; });
    while (in_->offered.empty() && !in_->finished) {
      if (in_->broken) co_return Fail(std::string(failure::kReset));
      co_await in_->Change();
    }
    const std::string_view offered = in_->offered;
    const size_t size =
        BufferShare::Crumbs(in_->share) ? BufferShare::kCrumb : std::max(most, Buffer::kSmallRead);
    Buffer bytes;
    bytes.ChargeTo(in_->share);
    bytes.Append(offered.substr(0, size));
    in_->offered.remove_prefix(bytes.Size());
    in_->changed.Set();
    co_return bytes;
  }

  std::shared_ptr<Direction> in_;
  std::shared_ptr<Direction> out_;
};

}  // namespace

std::pair<StreamPtr, StreamPtr> NewPipe() {
  const auto there = std::make_shared<Direction>();
  const auto back = std::make_shared<Direction>();
  return {std::make_unique<PipeEnd>(back, there), std::make_unique<PipeEnd>(there, back)};
}

}  // namespace fenwa::proxy
