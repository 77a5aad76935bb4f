#pragma once

#include <string_view>

#include "base/result.h"
#include "core/netx/http.h"

// The ways in which a request to the provider's servers fails, in the words that users see.
namespace fenwa::panel {

// No answer came from the server at `address`.
Error Unreachable(std::string_view address, const netx::Failure& failure);
// An answer that is not JSON, such as the error page of a proxy in front of the panel.
Error NotPanelData(const netx::Response& response);
Error RequestFailed(int status);
Error Malformed(std::string cause = {});
Error SignInExpired();

}  // namespace fenwa::panel
