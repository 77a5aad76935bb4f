#pragma once

#include <optional>

#include "base/url.h"
#include "core/netx/http.h"

namespace fenwa::netx {

// The request that an answer from `from` redirects to; none when it is no redirect or must not be followed.
std::optional<Request> Redirected(const Request& request, const Url& from, const Response& response);

}  // namespace fenwa::netx
