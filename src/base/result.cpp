#include "base/result.h"

#include <system_error>

#include <fmt/format.h>

namespace fenwa {

std::unexpected<Error> Fail(std::string message) { return Fail(Error{.Message = std::move(message)}); }

std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

std::unexpected<Error> Fail(std::string_view prefix, Error error) {
  error.Message = fmt::format("{}: {}", prefix, error.Message);
  return Fail(std::move(error));
}

std::unexpected<Error> FailErrno(std::string_view what, int number) {
  return Fail(fmt::format("{}: {}", what, std::generic_category().message(number)));
}

std::unexpected<Error> Refuse(std::string message, std::string_view kind, int status) {
  return Fail(
      Error{.Message = std::move(message), .Status = status, .Kind = std::string(kind), .ForUser = true});
}

}  // namespace fenwa
