#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "proxy/address.h"
#include "proxy/stream.h"

// What the two ends of SOCKS5 (RFC 1928) share.
namespace fenwa::proxy::socks5 {

inline constexpr char kVersion = 5;

inline constexpr char kNoAuthentication = 0;
inline constexpr char kPassword = 2;
inline constexpr char kNoAcceptableMethod = '\xff';

inline constexpr char kConnect = 1;
inline constexpr char kUdpAssociate = 3;

inline constexpr char kSucceeded = 0;

// The `Kind` of a request whose host is neither a domain name nor an address.
inline constexpr std::string_view kBadHost = "bad host";

// A request or a reply: the two have one shape.
struct Message {
  char Code = 0;  // The command, or the reply code.
  Address Target;

  std::string String() const;
};

// Fails with kind kBadHost for a host that Address::From refuses.
Task<Result<Message>> ReadMessage(Stream& stream);

Buffer WrapDatagram(const Address& address, std::string_view payload);
// Takes the header off a datagram; none for a malformed one or a fragment.
std::optional<Address> UnwrapDatagram(std::string_view& datagram);

}  // namespace fenwa::proxy::socks5
