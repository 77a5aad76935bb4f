#include "proxy/stream.h"

#include "proxy/failures.h"

namespace fenwa::proxy {

Task<Result<Buffer>> Stream::Read(size_t most) { return pending_.Empty() ? receive(most) : takePending(); }

Task<Result<Buffer>> Stream::takePending() { co_return std::move(pending_); }

Task<Result<bool>> Stream::Fill(size_t most) {
  auto bytes = co_await receive(most);
  if (!bytes) co_return Fail(bytes.error());
  if (bytes->Empty()) co_return false;
  pending_.Append(std::move(*bytes));
  co_return true;
}

Task<Result<>> Stream::Require(size_t count) {
  while (pending_.Size() < count) {
    const auto more = co_await Fill(Buffer::kSmallRead);
    if (!more) co_return Fail(more.error());
    if (!*more) co_return Fail(std::string(failure::kEof));
  }
  co_return {};
}

Task<> Stream::Drain() {
  for (;;) {
    if (const auto bytes = co_await Read(); !bytes || bytes->Empty()) co_return;
  }
}

}  // namespace fenwa::proxy
