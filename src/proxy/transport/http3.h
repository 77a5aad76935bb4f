#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "proxy/async/task.h"
#include "proxy/stream.h"
#include "proxy/transport/quic.h"

namespace fenwa::proxy {

using Http3Fields = std::vector<std::pair<std::string, std::string>>;

struct Http3Response {
  int Status = 0;
  Http3Fields Headers;

  // The first value of the field, whose name is in lower case; empty when there is none.
  std::string_view Header(std::string_view name) const;
};

// The least of HTTP/3 that a protocol needs to open its QUIC connection with a request: the control stream,
// which lives as long as the client, and requests without a body whose response headers it reads. It uses
// no dynamic table, so it needs no QPACK streams, and it asks the server for none.
class Http3Client {
 public:
  static Task<Result<Http3Client>> Open(QuicConnection& connection);

  // Fails as a forged frame when the response is not HTTP/3.
  Task<Result<Http3Response>> Send(std::string_view method, std::string_view authority, std::string_view path,
                                   const Http3Fields& headers);

 private:
  Http3Client(QuicConnection& connection, StreamPtr control)
      : connection_(&connection), control_(std::move(control)) {}

  QuicConnection* connection_;
  StreamPtr control_;
};

// The HEADERS frame of a request, its fields encoded as QPACK literals; none when it is too large to write.
std::optional<std::string> EncodeHttp3Headers(const Http3Fields& fields);
// The fields of the header block that a HEADERS frame carries.
Result<Http3Fields> DecodeHttp3Headers(std::string_view block);

}  // namespace fenwa::proxy
