#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/unique_fd.h"
#include "protocol/routes.h"

namespace fenwa::testing {

struct Reply {
  int Status = 0;  // 0 when the socket refused or closed without an answer
  std::string Body;

  // Throws when the body is not JSON.
  json::Value Json() const;
  // The JSON text of a member, by a path such as "nodes/0/tag"; "(absent)" when there is none.
  std::string At(std::string_view path) const;
  // The same without the quotes of a text.
  std::string Text(std::string_view path) const;
};

// Calls a control socket the way the desktop application does.
struct ControlClient {
  std::string Socket;
  std::optional<uid_t> User;  // whom the server sees; needs root
  std::string Language = "zh-CN";

  // `argument` is the query of a GET ("cached=1") or the body of a POST.
  Reply Call(protocol::Route route, std::string_view argument = {}) const;
  // As Call, but throws unless the status is 200.
  Reply Must(protocol::Route route, std::string_view argument = {}) const;
  Reply Send(std::string_view method, std::string_view target, std::string_view body = {}) const;

  // For what no real client would send. The connection is empty when the socket refuses it.
  Reply SendBytes(std::string_view bytes) const;
  UniqueFd Connect() const;
};

// Reads until the server closes the connection.
Reply ReadReply(const UniqueFd& connection);

}  // namespace fenwa::testing
