// What a client writes to the control socket.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "base/url.h"
#include "core/api/server.h"
#include "fuzz/support/target.h"

namespace fenwa::fuzz {
namespace {

// Reads a request as the routes do, and answers with what it found.
class Echo final : public api::Responder {
 public:
  std::optional<api::Response> RespondAtOnce(const api::Request& request) override {
    const auto body = json::Parse(request.Body);
    api::Response response = body ? api::Answer(*body)
                                  : api::ErrorResponse(400, request.Path + request.Language,
                                                       QueryValue(request.Query, "id").value_or(""));
    Check(json::Parse(response.Body).has_value(), "an answer is JSON");
    return response;
  }
  api::Response Respond(const Context&, const api::Request&) override { return {}; }
};

UniqueFd connectTo(const std::string& path) {
  UniqueFd client(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{.sun_family = AF_UNIX};
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  Check(::connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0,
        "the server listens");
  return client;
}

void run(std::string_view input) {
  static const std::string path =
      std::filesystem::temp_directory_path() / ("fenwa-fuzz-" + std::to_string(::getpid()));
  static const api::Listener listener = api::Listener::Open(path, 0600).value();
  static Echo echo;
  static const api::Server server(listener, echo);

  const UniqueFd client = connectTo(path);
  ::send(client.Get(), input.data(), input.size(), MSG_NOSIGNAL);
  ::shutdown(client.Get(), SHUT_WR);
  std::string answer;
  char piece[4096];
  for (ssize_t size; (size = ::read(client.Get(), piece, sizeof piece)) != 0;) {
    if (size < 0 && errno != EINTR) break;
    if (size > 0) answer.append(piece, size);
  }
  Check(answer.empty() || answer.starts_with("HTTP/1."), "an answer is HTTP");
}

const bool kRegistered = Register("control_request", run);

}  // namespace
}  // namespace fenwa::fuzz
