#include "core/api/message.h"

namespace fenwa::api {

Response ErrorResponse(int status, std::string_view message, std::string_view kind) {
  return {json::Serialize(json::Object{{"error", message}, {"kind", kind}}), status};
}

Response Answer(const Result<>& outcome) {
  return outcome ? Response{R"({"ok":true})"}
                 : ErrorResponse(422, outcome.error().Message, outcome.error().Kind);
}

}  // namespace fenwa::api
