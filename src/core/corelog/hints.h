#pragma once

#include <span>
#include <string>
#include <string_view>

// Short codes that tell support at which stage a node failed, without giving its address away.
namespace fenwa::corelog {

// The stage and the end of the address, as in "L2 *.*.3.4"; empty when the error is of no known class.
// L1: name resolution. L2: the dial. L3: TLS or the handshake. L4: reset or closed. L5: the proxy refused.
// A "?" marks a guess.
std::string NodeHint(std::string_view nodeType, std::string_view error, std::string_view server);

// One line that counts the hints of a latency test by stage and by address; empty without hints.
std::string LatencySummary(int tested, std::span<const std::string> hints);

}  // namespace fenwa::corelog
