#include "proxy/dns/framing.h"

namespace fenwa::proxy {

Task<Result<>> WriteDnsMessage(Stream& stream, std::string_view message) {
  std::string frame;
  frame += static_cast<char>(message.size() >> 8);
  frame += static_cast<char>(message.size());
  frame += message;
  co_return co_await stream.Write(frame);
}

Task<Result<std::string>> ReadDnsMessage(Stream& stream) {
  Result<> arrived = co_await stream.Require(2);
  if (!arrived) co_return Fail(arrived.error());
  const size_t length = static_cast<uint8_t>(stream.Peek()[0]) << 8 | static_cast<uint8_t>(stream.Peek()[1]);
  arrived = co_await stream.Require(2 + length);
  if (!arrived) co_return Fail(arrived.error());
  std::string message(stream.Peek().substr(2, length));
  stream.Skip(2 + length);
  co_return message;
}

}  // namespace fenwa::proxy
