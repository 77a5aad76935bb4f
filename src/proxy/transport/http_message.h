#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "proxy/stream.h"

// As much of HTTP/1.1 as a proxy needs. The parsers are strict where two readers could disagree on where a
// message ends.
namespace fenwa::proxy {

struct HttpHead {
  std::string Method;  // Requests only, as is the target.
  std::string Target;
  int Status = 0;  // Responses only, as is the reason.
  std::string Reason;
  std::string Version;
  std::vector<std::pair<std::string, std::string>> Fields;

  // The value of the first field of that name, or empty. Names and tokens compare without regard to case.
  std::string_view Get(std::string_view name) const;
  bool HasToken(std::string_view name, std::string_view token) const;
  void Remove(std::string_view name);
  void Set(std::string name, std::string value);
  // As it is sent, with the empty line.
  std::string String() const;
};

// `text` is a whole head, with its empty line.
Result<HttpHead> ParseRequest(std::string_view text);
Result<HttpHead> ParseResponse(std::string_view text);

// Each takes a head of at most 64 KiB off the stream and leaves what follows.
Task<Result<HttpHead>> ReadRequest(Stream& stream);
Task<Result<HttpHead>> ReadResponse(Stream& stream);

// Finds the end of a message's body in the bytes that follow its head.
class HttpBody {
 public:
  static Result<HttpBody> OfRequest(const HttpHead& request);
  static Result<HttpBody> OfResponse(const HttpHead& response, std::string_view requestMethod);

  // How many of the next bytes belong to the body, its chunk framing included; 0 when it needs to see more.
  // What they hold of the content itself is appended to `content`, if one is given.
  Result<size_t> Scan(std::string_view bytes, std::string* content = nullptr);
  bool Done() const { return state_ == State::Done; }
  // Only the end of the stream ends such a body.
  bool EndsWithStream() const { return state_ == State::Unbounded; }

 private:
  enum class State { Counted, Unbounded, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

  explicit HttpBody(State state, uint64_t left = 0) : state_(state), left_(left) {}
  static Result<HttpBody> framed(const HttpHead& head, State otherwise);
  Result<> takeLine(std::string_view line);

  State state_;
  uint64_t left_;
};

// The content of the body of a response to a GET or POST; fails when it is longer than `limit`.
Task<Result<std::string>> ReadContent(Stream& stream, const HttpHead& response, size_t limit);

}  // namespace fenwa::proxy
