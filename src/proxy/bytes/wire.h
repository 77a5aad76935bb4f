#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "proxy/address.h"

// The numbers and addresses that the proxy protocols have in common.
namespace fenwa::proxy {

inline uint8_t ByteAt(std::string_view bytes, size_t index) { return static_cast<uint8_t>(bytes[index]); }

// Big-endian, of `size` bytes.
uint64_t ReadNumber(std::string_view bytes, size_t size);
std::string Number(uint64_t value, size_t size);

// Type, host and port: the form of SOCKS5, Shadowsocks and Trojan.
std::string SocksAddress(const Address& address);
// Port, type and host: the form of VMess and VLESS.
std::string PortFirstAddress(const Address& address);

// The size of the SOCKS address that the bytes begin with; none while they hold only a part of it.
Result<std::optional<size_t>> SocksAddressSize(std::string_view bytes);
// Takes a whole, valid SOCKS address off the front of the bytes.
std::optional<Address> TakeSocksAddress(std::string_view& bytes);

}  // namespace fenwa::proxy
