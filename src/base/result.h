#pragma once

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>

namespace fenwa {

// Why an operation failed. The control API hands `Message` and `Kind` to the desktop application.
struct Error {
  std::string Message;
  int Status = 0;        // HTTP-like status, or 0
  std::string Kind;      // one of protocol's error kinds, or empty
  std::string Cause;     // text of the underlying error, if any
  bool ForUser = false;  // a "panel error": the message is written for users rather than for the log

  bool operator==(const Error&) const = default;
};

template <class T = void>
using Result = std::expected<T, Error>;

// An internal failure, with a short English message.
std::unexpected<Error> Fail(std::string message);
// Passes an error on, unchanged or with "prefix: " before its message.
std::unexpected<Error> Fail(Error error);
std::unexpected<Error> Fail(std::string_view prefix, Error error);
// "what: " and the system's text for the error number.
std::unexpected<Error> FailErrno(std::string_view what, int number = errno);
// A failure whose message is shown to the user as it stands.
std::unexpected<Error> Refuse(std::string message, std::string_view kind = {}, int status = 0);

}  // namespace fenwa
