#include "support/core/control_client.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <fmt/format.h>

#include "base/text.h"
#include "support/expect.h"

namespace fenwa::testing {
namespace {

// The system call itself changes the calling thread only; the C library's wrapper would change them all.
void becomeUser(uid_t uid) {
  if (::syscall(SYS_setresuid, -1, uid, -1) != 0)
    throw std::system_error(errno, std::generic_category(), "setresuid");
}

}  // namespace

json::Value Reply::Json() const { return testing::Must(json::Parse(Body)); }

std::string Reply::At(std::string_view path) const {
  const json::Value whole = Json();
  std::error_code error;
  const json::Value* member = whole.find_pointer("/" + std::string(path), error);
  return member ? json::Serialize(*member) : "(absent)";
}

std::string Reply::Text(std::string_view path) const {
  const std::string member = At(path);
  return json::Decode<std::string>(member).value_or(member);
}

Reply ControlClient::Call(protocol::Route route, std::string_view argument) const {
  if (route.Method != "GET" || argument.empty()) return Send(route.Method, route.Path, argument);
  return Send(route.Method, fmt::format("{}?{}", route.Path, argument));
}

Reply ControlClient::Must(protocol::Route route, std::string_view argument) const {
  Reply reply = Call(route, argument);
  if (reply.Status != 200)
    throw std::runtime_error(fmt::format("{}: {} {}", route.Path, reply.Status, reply.Body));
  return reply;
}

Reply ControlClient::Send(std::string_view method, std::string_view target, std::string_view body) const {
  return SendBytes(
      fmt::format("{} {} HTTP/1.1\r\nHost: core\r\nConnection: close\r\nContent-Type: application/json\r\n"
                  "Content-Language: {}\r\nContent-Length: {}\r\n\r\n{}",
                  method, target, Language, body.size(), body));
}

Reply ControlClient::SendBytes(std::string_view bytes) const {
  const UniqueFd connection = Connect();
  while (!bytes.empty()) {
    const ssize_t sent =
        TEMP_FAILURE_RETRY(::send(connection.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (sent < 0) return {};
    bytes.remove_prefix(sent);
  }
  return ReadReply(connection);
}

UniqueFd ControlClient::Connect() const {
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const timeval patience{.tv_sec = 120};  // Longer than any route may take.
  ::setsockopt(connection.Get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_un address{.sun_family = AF_UNIX};
  Socket.copy(address.sun_path, sizeof address.sun_path - 1);
  if (User) becomeUser(*User);
  if (::connect(connection.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    connection.Reset();
  if (User) becomeUser(::getuid());
  return connection;
}

Reply ReadReply(const UniqueFd& connection) {
  std::string answer;
  char piece[16384];
  for (ssize_t size; (size = TEMP_FAILURE_RETRY(::read(connection.Get(), piece, sizeof piece))) > 0;) {
    answer.append(piece, size);
  }
  const auto parts = Cut(answer, "\r\n\r\n");
  if (!parts) return {};
  return {ParseInt<int>(Split(parts->first, " ").at(1)).value_or(0), std::string(parts->second)};
}

}  // namespace fenwa::testing
