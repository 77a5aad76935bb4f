#include "proxy/transport/pipe.h"

#include "proxy/async/event.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

struct Direction {
  Task<> Change() {
    changed.Reset();
    return changed.Wait();
  }

  Buffer bytes;
  bool finished = false;
  bool broken = false;
  Event changed;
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
    out_->bytes.Append(bytes);
    out_->changed.Set();
    while (!out_->bytes.Empty()) {
      if (out_->broken) co_return Fail(std::string(failure::kBrokenPipe));
      co_await out_->Change();
    }
    co_return {};
  }

  Task<Result<>> CloseWrite() override {
    out_->finished = true;
    out_->changed.Set();
    co_return {};
  }

 private:
  Task<Result<Buffer>> receive() override {
    while (in_->bytes.Empty() && !in_->finished) {
      if (in_->broken) co_return Fail(std::string(failure::kReset));
      co_await in_->Change();
    }
    in_->changed.Set();
    co_return std::move(in_->bytes);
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
