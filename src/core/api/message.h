#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/peer.h"

namespace fenwa::api {

struct Request {
  platform::Peer Peer;
  std::string Method;
  std::string Path;
  std::string Query;     // without "?"
  std::string Language;  // the header "Content-Language"
  std::string Body;
};

struct Response {
  std::string Body;
  int Status = 200;
  std::string_view ContentType = "application/json";
};

// {"error", "kind"} with the given status.
Response ErrorResponse(int status, std::string_view message, std::string_view kind = {});

// What a handler returns, as an answer: a value is its JSON, a bare success {"ok":true}, a failure 422.
inline Response Answer(Response response) { return response; }
Response Answer(const Result<>& outcome);

template <class T>
Response Answer(const T& value) {
  return {json::Encode(value)};
}

template <class T>
Response Answer(const Result<T>& result) {
  return result ? Answer(*result) : Answer(Result<>(Fail(result.error())));
}

}  // namespace fenwa::api
