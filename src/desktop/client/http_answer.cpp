/*
 * Turns the raw bytes of a finished connection into a status and a body. The head is lowercased
 * for matching, while the body is cut from the original bytes. Chunked coding takes precedence
 * over a declared length.
 */
#include "desktop/client/http_answer.h"

#include <QList>

namespace fenwa::desktop {
namespace {

// For "5\r\nhello\r\n0\r\n\r\n" the size line ends at 1, the data starts at 3 and the next size
// line at 3 + 5 + 2 = 10, where 0 ends the body. Without that last chunk the answer counts as cut
// off.
std::optional<QByteArray> joinChunks(const QByteArray& chunks) {
  QByteArray body;
  for (qsizetype at = 0;;) {
    const qsizetype lineEnd = chunks.indexOf("\r\n", at);
    if (lineEnd < 0) return std::nullopt;
    bool isNumber = false;
    const qint64 size = chunks.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&isNumber, 16);
    const qsizetype start = lineEnd + 2;
    if (!isNumber || size < 0 || size > chunks.size() - start) return std::nullopt;
    if (size == 0) return body;
    body.append(chunks.constData() + start, size);
    at = start + size + 2;
  }
}

}  // namespace

std::optional<HttpAnswer> HttpAnswer::parse(const QByteArray& bytes) {
  const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
  if (headEnd < 0) return std::nullopt;
  const QList<QByteArray> lines = bytes.left(headEnd).toLower().split('\n');
  const int status = lines.first().simplified().split(' ').value(1).toInt();
  const QByteArray rest = bytes.mid(headEnd + 4);

  for (const QByteArray& line : lines) {
    if (!line.startsWith("transfer-encoding:") || !line.contains("chunked")) continue;
    const auto body = joinChunks(rest);
    return body ? std::optional(HttpAnswer{status, *body}) : std::nullopt;
  }
  // The end of the connection delimits the body; a declared length only tells when that came too early.
  for (const QByteArray& line : lines) {
    if (line.startsWith("content-length:") && line.split(':').last().trimmed().toLongLong() > rest.size()) {
      return std::nullopt;
    }
  }
  return HttpAnswer{status, rest};
}

}  // namespace fenwa::desktop
