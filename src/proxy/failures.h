#pragma once

#include <string_view>

// How the proxy words its failures. The core's log sorts them by these texts, so they do not change.
//
// A connection that an outbound could not open, or that its server ended without a byte of answer, is logged
// at level Error as one line (unless the error is of kind `kDeclined`):
//
//   connection to example.com:443 through trojan[HK 01]: <reason>
//   packet connection to 192.0.2.1:53 through direct[fenwa-direct]: <reason>
//
// The type and the tag are those of the final outbound, never a group's. The reason, which is also what a
// dial or a URL test answers, names the stage that failed and then the cause:
//
//   lookup node.example: <cause>                   the name has no address
//   dial tcp 192.0.2.1:443: connection refused     also "dial udp"; an IPv6 address is in brackets
//   proxy refused: SOCKS5 reply code 5
//   proxy refused: HTTP status 502
//   tls handshake: certificate has expired or not yet valid
//   tls handshake: <cause>                         also "websocket", "socks" and "http" handshakes
//   i/o timeout
//   connection reset by peer                       also "broken pipe" and "unexpected EOF"
//   forged frame                                   the server's data does not authenticate or parse
namespace fenwa::proxy::failure {

inline constexpr std::string_view kLookup = "lookup ";
inline constexpr std::string_view kDialTcp = "dial tcp ";
inline constexpr std::string_view kDialUdp = "dial udp ";
inline constexpr std::string_view kSocksRefused = "proxy refused: SOCKS5 reply code ";
inline constexpr std::string_view kHttpRefused = "proxy refused: HTTP status ";
inline constexpr std::string_view kHandshake = " handshake: ";
inline constexpr std::string_view kBadClock = "certificate has expired or not yet valid";
inline constexpr std::string_view kTimeout = "i/o timeout";
inline constexpr std::string_view kReset = "connection reset by peer";
inline constexpr std::string_view kBrokenPipe = "broken pipe";
inline constexpr std::string_view kEof = "unexpected EOF";
inline constexpr std::string_view kForged = "forged frame";
inline constexpr std::string_view kClosed = "the engine is closed";

// The `Kind` of an error that says nothing about a node's health: a blocked connection, or UDP through a
// protocol that has none.
inline constexpr std::string_view kDeclined = "declined";
// The `Kind` of a connection that a shared inbound's client asked for this computer itself: refused like a
// blocked one, and logged at level Warning.
inline constexpr std::string_view kThisComputer = "this computer";

}  // namespace fenwa::proxy::failure
