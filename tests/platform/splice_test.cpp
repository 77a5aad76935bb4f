/*
 * Passes bytes from one socket pair through a pipe into another, and checks what Splice returns on
 * the way: a count, -1 with errno set, or 0 at the end of the stream. The steps build on each
 * other, as each leaves the pipe and sockets in the state the next one needs.
 */
#include "platform/splice.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

namespace fenwa::platform {
namespace {

std::pair<UniqueFd, UniqueFd> connectedPair() {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// A test process dies of SIGPIPE as the proxy would without it ignored.
TEST(Splice, MovesBytesWithoutWaitingAndRaisesNoSignalForAPeerThatHasGone) {
  if (!CanSplice()) GTEST_SKIP() << "this system cannot splice";
  const auto pipe = OpenSplicePipe(1 << 20).value();
  auto [sender, in] = connectedPair();
  auto [out, receiver] = connectedPair();

  EXPECT_EQ(Splice(in.Get(), pipe.WriteEnd.Get(), 1 << 20), -1);
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(::send(sender.Get(), "hello", 5, 0), 5);
  ASSERT_EQ(Splice(in.Get(), pipe.WriteEnd.Get(), 1 << 20), 5);
  ASSERT_EQ(Splice(pipe.ReadEnd.Get(), out.Get(), 5), 5);
  char received[8] = {};
  EXPECT_EQ(::recv(receiver.Get(), received, sizeof received, 0), 5);
  EXPECT_STREQ(received, "hello");

  receiver.Reset();
  ASSERT_EQ(::send(sender.Get(), "more", 4, 0), 4);
  // These four bytes still reach the pipe with the receiver gone; only the next splice touches the
  // closed side.
  ASSERT_EQ(Splice(in.Get(), pipe.WriteEnd.Get(), 1 << 20), 4);
  EXPECT_EQ(Splice(pipe.ReadEnd.Get(), out.Get(), 4), -1);
  EXPECT_EQ(errno, EPIPE);
  sender.Reset();
  EXPECT_EQ(Splice(in.Get(), pipe.WriteEnd.Get(), 1 << 20), 0);
}

}  // namespace
}  // namespace fenwa::platform
