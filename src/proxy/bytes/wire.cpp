#include "proxy/bytes/wire.h"

namespace fenwa::proxy {
namespace {

constexpr char kIpv4 = 1;
constexpr char kSocksName = 3;
constexpr char kSocksIpv6 = 4;

std::string typedHost(const Address& address, char nameType, char ipv6Type) {
  if (address.IsName()) return nameType + Number(address.Name.size(), 1) + address.Name;
  const auto bytes = address.Ip.Bytes();
  return (address.Ip.Is4() ? kIpv4 : ipv6Type) + std::string(bytes.begin(), bytes.end());
}

}  // namespace

uint64_t ReadNumber(std::string_view bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | ByteAt(bytes, i);
  return value;
}

std::string Number(uint64_t value, size_t size) {
  std::string bytes(size, '\0');
  for (; size > 0; value >>= 8) bytes[--size] = static_cast<char>(value);
  return bytes;
}

std::string SocksAddress(const Address& address) {
  return typedHost(address, kSocksName, kSocksIpv6) + Number(address.Port, 2);
}

std::string PortFirstAddress(const Address& address) {
  return Number(address.Port, 2) + typedHost(address, 2, 3);
}

Result<std::optional<size_t>> SocksAddressSize(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  size_t host = 0;
  switch (bytes[0]) {
    case kIpv4:
      host = 4;
      break;
    case kSocksIpv6:
      host = 16;
      break;
    case kSocksName:
      host = 1 + ByteAt(bytes, 1);
      break;
    default:
      return Fail("unknown address type");
  }
  const size_t size = 1 + host + 2;
  if (bytes.size() < size) return std::nullopt;
  return size;
}

std::optional<Address> TakeSocksAddress(std::string_view& bytes) {
  const auto size = SocksAddressSize(bytes).value_or(std::nullopt);
  if (!size) return std::nullopt;
  const bool named = bytes[0] == kSocksName;
  const std::string_view host = bytes.substr(1, *size - 3);
  const auto port = static_cast<uint16_t>(ReadNumber(bytes.substr(*size - 2), 2));
  bytes.remove_prefix(*size);
  if (named) return Address::From(host.substr(1), port);
  return Address{
      {}, IP::FromBytes({reinterpret_cast<const uint8_t*>(host.data()), host.size()})->Unmap(), port};
}

}  // namespace fenwa::proxy
