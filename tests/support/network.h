#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/result.h"

namespace fenwa::testing {

// A port that is free for TCP and UDP, and that no other test is given while this process lives.
uint16_t FreePort();
// Whether something accepts TCP connections on that port of 127.0.0.1.
bool Listening(uint16_t port);
// The process's open descriptors, without the sockets with which `FreePort` holds its ports.
size_t OpenDescriptors();
// The local ports of this machine's IPv4 UDP sockets that are connected to that port, of any address: one for
// each QUIC connection to a server there.
std::set<uint16_t> UdpSocketsTo(uint16_t port);
// Sends all the bytes in one call that does not wait, so that they are all there for the peer's first read:
// with room made for them in the socket's send buffer, beyond the system's limit where the process may (it
// needs CAP_NET_ADMIN), and otherwise up to the limit, `net.core.wmem_max`. Fails, saying so, where the bytes
// do not fit.
Result<> SendAtOnce(int socket, std::string_view bytes);

// Moves the calling thread, and every thread and process it starts later, into a new network namespace that
// has only its loopback interface, and a mount namespace whose mounts the machine does not see. Needs root.
Result<> EnterPrivateNetwork();
// For cases that root runs in a private network, as they make TUN devices or contend for fixed ports, and
// others where they are: enters it as root, and does nothing otherwise.
Result<> EnterPrivateNetworkAsRoot();

// `file` in the place of `system`, a file of the machine's, for as long as it lives, in the private mounts
// above; it undoes only what it did. Then a later test of the same process does not find the name still bound
// to a file that is gone by then, and can bind its own.
class BoundFile {
 public:
  BoundFile(const std::filesystem::path& file, std::filesystem::path system);
  BoundFile(const BoundFile&) = delete;
  BoundFile& operator=(const BoundFile&) = delete;
  ~BoundFile();

  bool Bound() const { return bound_; }

 private:
  std::filesystem::path system_;
  bool bound_;
};

Result<> RequireRoot();
// Skips the test with the reason; in CI, where every test must run, fails it instead.
void SkipOrFail(const std::string& reason);

}  // namespace fenwa::testing

// For a test body or SetUp: SKIP_UNLESS(EnterPrivateNetwork()); SKIP_UNLESS(RequireRoot());
#define SKIP_UNLESS(result)                                                                           \
  do {                                                                                                \
    if (const auto have = (result); !have) return ::fenwa::testing::SkipOrFail(have.error().Message); \
  } while (false)
