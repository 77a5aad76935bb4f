#include "core/netx/download.h"

#include <fcntl.h>

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/defer.h"
#include "base/encoding.h"
#include "base/file.h"
#include "base/text.h"

namespace fenwa::netx {
namespace {

constexpr size_t kPieceSize = 256 << 10;
constexpr size_t kMaxFileSize = size_t{2} << 30;
constexpr Duration kProgressPause = 500ms;

// Writes a body to a file in large pieces, and takes its digest on the way.
class Receiver {
 public:
  Receiver(int file, const Progress& progress) : file_(file), progress_(progress) {}

  Result<> Take(std::string_view bytes, int64_t total) {
    digest_.Update(bytes);
    piece_ += bytes;
    done_ += std::ssize(bytes);
    if (const Instant now = std::chrono::steady_clock::now(); progress_ && now >= nextReport_) {
      nextReport_ = now + kProgressPause;
      progress_(done_, total);
    }
    return piece_.size() < kPieceSize ? Result<>() : flush();
  }

  Result<> Finish(std::string_view expectedDigest) {
    if (digest_.Finish() != expectedDigest) return Fail("sha256 mismatch");
    if (auto written = flush(); !written) return written;
    if (::fsync(file_) != 0) return FailErrno("sync");
    return {};
  }

 private:
  Result<> flush() {
    Result<> written = WriteAll(file_, piece_);
    piece_.clear();
    return written;
  }

  const int file_;
  const Progress& progress_;
  crypto::Sha256Stream digest_;
  std::string piece_;
  int64_t done_ = 0;
  Instant nextReport_;
};

Result<> receive(Stack& stack, const Context& ctx, Request request, std::string_view digest,
                 const std::filesystem::path& destination, const Progress& progress) {
  const std::string part = destination.string() + ".part";
  const Defer remove([&] { ::unlink(part.c_str()); });
  const UniqueFd file(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return FailErrno("create file");

  Receiver receiver(file.Get(), progress);
  request.Sink = [&](std::string_view bytes, int64_t total) { return receiver.Take(bytes, total); };
  const Outcome response = stack.Do(ctx, request);
  if (!response) return Fail(response.error().Detail);
  if (response->Status != 200) return Fail(fmt::format("HTTP {}", response->Status));
  if (auto whole = receiver.Finish(digest); !whole) return whole;
  if (::rename(part.c_str(), destination.c_str()) != 0) return FailErrno("rename");
  return {};
}

}  // namespace

Result<> DownloadFile(Stack& stack, const Context& ctx, std::span<const std::string> addresses,
                      std::string_view sha256, const std::filesystem::path& destination, bool panelRoute,
                      const Progress& progress) {
  const std::optional<std::string> digest = HexDecode(sha256);
  if (!digest || sha256.size() != 64) return Fail("bad sha256");
  if (addresses.empty()) return Fail("no download address");

  std::vector<std::string> failures;
  for (const std::string& address : addresses) {
    const Request request{
        .URL = address,
        .Headers = {{"Accept-Encoding", "identity"}},  // so that the total counts the file's bytes
        .PanelRoute = panelRoute,
        .Timeout = 24h,
        .MaxBytes = kMaxFileSize};
    const Result<> received = receive(stack, ctx, request, *digest, destination, progress);
    if (received) return {};
    failures.push_back(received.error().Message);
  }
  return Fail(Join(failures, "; "));
}

}  // namespace fenwa::netx
