#include "proxy/bytes/socks5.h"

#include "proxy/bytes/wire.h"

namespace fenwa::proxy::socks5 {
namespace {

// What comes before the address, in a message and in a datagram alike.
constexpr size_t kPrefixSize = 3;

}  // namespace

std::string Message::String() const { return std::string{kVersion, Code, 0} + SocksAddress(Target); }

Task<Result<Message>> ReadMessage(Stream& stream) {
  for (size_t needed = kPrefixSize;; needed = stream.Peek().size() + 1) {
    const auto arrived = co_await stream.Require(needed);
    if (!arrived) co_return Fail(arrived.error());
    if (stream.Peek()[0] != kVersion) co_return Fail("not SOCKS5");
    std::string_view rest = stream.Peek().substr(kPrefixSize);
    const auto size = SocksAddressSize(rest);
    if (!size) co_return Fail(size.error());
    if (!*size) continue;

    const char code = stream.Peek()[1];
    auto target = TakeSocksAddress(rest);
    if (!target) co_return Fail(Error{.Message = "bad host name", .Kind = std::string(kBadHost)});
    stream.Skip(kPrefixSize + **size);
    co_return Message{code, std::move(*target)};
  }
}

Buffer WrapDatagram(const Address& address, std::string_view payload) {
  Buffer datagram(Number(0, kPrefixSize));
  datagram.Append(SocksAddress(address));
  datagram.Append(payload);
  return datagram;
}

std::optional<Address> UnwrapDatagram(std::string_view& datagram) {
  if (datagram.size() < kPrefixSize || ByteAt(datagram, 2) != 0) return std::nullopt;
  datagram.remove_prefix(kPrefixSize);
  return TakeSocksAddress(datagram);
}

}  // namespace fenwa::proxy::socks5
