/*
 * Carries one request to the core over a Unix stream socket and collects the answer. The
 * constructor connects and puts the whole request into unsent_; from then on advance() makes one
 * send or one read per call. The exchange counts as sending until unsent_ is empty, then reads
 * into received_ until the core closes the connection, when finish() parses what came. Failures
 * leave through fail(), so each is logged before it is thrown.
 */
#include "desktop/client/exchange.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <expected>

#include "desktop/client/core_error.h"
#include "desktop/client/gui_log.h"
#include "desktop/i18n/l.h"
#include "platform/peer.h"
#include "protocol/error_kinds.h"

namespace fenwa::desktop {
namespace {

constexpr size_t kReadSize = 64 * 1024;
// Far above any real answer. It keeps a core that never stops talking from using up the memory.
constexpr qsizetype kMaxAnswerSize = 64 * 1024 * 1024;

[[noreturn]] void fail(const QString& logLine, CoreError error) {
  GuiLog::write(GuiLog::warning, logLine);
  throw error;
}

// Stands for failures to connect or to send. Once the whole request has gone out, failures use
// unresponsive() or the text in finish(), which leave the first field empty.
CoreError unreachable() {
  return {QString::fromUtf8(protocol::kKindUnreachable), "无法连接核心，请重新打开程序"_t};
}

CoreError unresponsive() { return {{}, "核心没有响应，请稍后再试"_t}; }

bool mustWait(int error) { return error == EAGAIN || error == EINTR; }

// The connected socket, or the error number.
std::expected<UniqueFd, int> connectTo(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison leaves room for the closing zero that the zeroed address supplies: with a
  // sun_path of 108 bytes, as on Linux, a path may have 107.
  if (path.size() >= std::ssize(address.sun_path)) return std::unexpected(ENAMETOOLONG);
  std::ranges::copy(path, address.sun_path);

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (socket.Get() < 0 || fcntl(socket.Get(), F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(socket.Get(), F_SETFL, O_NONBLOCK) != 0 ||
      ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The errno is copied into the result before the socket's destructor can close the descriptor
    // and change it.
    return std::unexpected(errno);
  }
  // Checked before a byte of the request is sent. A foreign owner counts as a failed connection,
  // so the constructor goes on to the next path.
  const auto peer = platform::PeerOf(socket.Get());
  if (!peer || (peer->Uid != 0 && peer->Uid != getuid())) return std::unexpected(EPERM);
  return socket;
}

QByteArray wireForm(const HttpRequest& request) {
  // Indexed by the value of L::current(), so the order must follow that numbering.
  constexpr std::array kLanguageCodes{"zh-CN", "zh-TW", "en-US", "ja-JP"};
  // "Connection: close" is essential: receive() knows the end of the answer only by the end of the
  // connection.
  return request.method + ' ' + request.target +
         " HTTP/1.1\r\nHost: core\r\nConnection: close\r\nContent-Type: "
         "application/json\r\nContent-Language: " +
         kLanguageCodes[static_cast<size_t>(L::current())] +
         "\r\nContent-Length: " + QByteArray::number(request.body.size()) + "\r\n\r\n" + request.body;
}

}  // namespace

Exchange::Exchange(const QStringList& socketPaths, const HttpRequest& request)
    : what_(GuiLog::what(request.method, request.target)), unsent_(wireForm(request)) {
  int firstError = 0;
  for (const QString& path : socketPaths) {
    auto connected = connectTo(path.toUtf8());
    if (connected) {
      socket_ = std::move(*connected);
      return;
    }
    // The log names the error of the first path tried; later ones are not kept.
    if (firstError == 0) firstError = connected.error();
  }
  fail(QString("连不上核心服务（%1）：%2").arg(what_, GuiLog::errnoText(firstError)), unreachable());
}

std::optional<HttpAnswer> Exchange::advance() {
  if (!isSending()) return receive();
  send();
  return std::nullopt;
}

void Exchange::failForSilence(std::chrono::milliseconds waited) const {
  if (isSending()) failToSend(EAGAIN);
  fail(QString("核心服务没有回复（%1，等了 %2 秒）").arg(what_).arg(waited.count() / 1000), unresponsive());
}

void Exchange::send() {
  // MSG_NOSIGNAL turns a connection closed by the core into an EPIPE error instead of a signal
  // that would end the application.
  const ssize_t sent =
      ::send(socket(), unsent_.constData(), static_cast<size_t>(unsent_.size()), MSG_NOSIGNAL);
  const int error = errno;
  if (sent > 0) {
    // A send may take only part of the data; the rest waits for the next call.
    unsent_.remove(0, sent);
  } else if (!mustWait(error)) {
    failToSend(error);
  }
}

void Exchange::failToSend(int error) const {
  fail(QString("与核心服务的通信中断（%1，发送时）：%2").arg(what_, GuiLog::errnoText(error)), unreachable());
}

std::optional<HttpAnswer> Exchange::receive() {
  std::array<char, kReadSize> buffer;
  const ssize_t count = read(socket(), buffer.data(), buffer.size());
  // EMSGSIZE is for data that arrives when the limit is already reached. The size is tested before
  // appending, so received_ can pass 64 MiB by just under one read of 64 KiB.
  const int error = count < 0 ? errno : EMSGSIZE;
  if (count == 0) return finish();
  if (count > 0 && received_.size() < kMaxAnswerSize) {
    received_.append(buffer.data(), count);
  } else if (!mustWait(error)) {
    fail(QString("与核心服务的通信中断（%1，已收到 %2 字节）：%3")
             .arg(what_, QString::number(received_.size()), GuiLog::errnoText(error)),
         unresponsive());
  }
  return std::nullopt;
}

HttpAnswer Exchange::finish() const {
  if (auto answer = HttpAnswer::parse(received_)) return std::move(*answer);
  fail(received_.isEmpty()
           ? QString("核心服务没有回复就断开了（%1）").arg(what_)
           : QString("核心服务的回复不完整（%1，已收到 %2 字节）").arg(what_).arg(received_.size()),
       {{}, "bad response from core"});
}

}  // namespace fenwa::desktop
