#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"
#include "proxy/async/task.h"
#include "proxy/bytes/buffer.h"

namespace fenwa::proxy {

class BufferShare;
class Descriptor;

// A two-way stream of bytes, closed by destroying it. One task may read while another writes. A cancelled
// read loses nothing; after a cancelled write the stream is only good for closing.
class Stream {
 public:
  virtual ~Stream() = default;

  // The next bytes; an empty buffer once the peer has finished sending. A stream that reads from a socket
  // takes no more than `most` from it at once, nor less than a small read; one that is given whole frames
  // gives them whole.
  Task<Result<Buffer>> Read(size_t most = Buffer::kReadSize);
  // Returns when the system has taken all the bytes, so a slow reader slows the writer. A protocol's request
  // header leaves with the first write; writing nothing sends it alone.
  virtual Task<Result<>> Write(std::string_view bytes) = 0;
  // How many bytes a write would pass on now without waiting, as far as the stream can tell: a relay reads
  // no more than that, so that bytes it cannot write yet stay in the system's buffers rather than its own.
  virtual size_t Room() { return Buffer::kReadSize; }
  // Whether the next read is a small one whatever its `most`, so that a relay need not ask its writer for
  // `Room`, which for a socket is a system call.
  virtual bool ReadsSmall() { return false; }
  // Tells the peer that nothing more will be written. Reading goes on.
  virtual Task<Result<>> CloseWrite() = 0;
  // Makes the close that follows look like a failure to the peer, where the stream can say so.
  virtual void Abort() {}
  // The socket that carries the stream's bytes just as they are written and read, for a relay to move them
  // without copying; none where the stream adds, changes or holds back anything on the way.
  virtual Descriptor* PlainSocket() { return nullptr; }
  // The socket under the stream where it is all that ties the stream to its loop, so that the stream may be
  // carried on another loop's thread once the socket has moved there; none where more of it belongs to the
  // loop or is shared with other connections.
  virtual Descriptor* OnlySocket() { return nullptr; }

  // Charges the buffers that the stream fills from now on to `share`, or to none, and has it read crumbs
  // while the share is full (`BufferShare`); so too the streams under it, where they are its alone.
  virtual void ChargeTo(BufferShare* share) { share_ = share; }
  BufferShare* Share() const { return share_; }

  // For parsers: the bytes that have arrived and that the next `Read` would give.
  std::string_view Peek() const { return pending_.View(); }
  void Skip(size_t count) { pending_.Consume(count); }
  // Waits for more bytes to peek at, as `Read` takes them; false when the peer has finished sending.
  Task<Result<bool>> Fill(size_t most = Buffer::kReadSize);
  // Waits until `count` bytes can be peeked at; "unexpected EOF" when the stream ends first.
  Task<Result<>> Require(size_t count);
  // Drops all that arrives, and returns when the stream ends or fails.
  Task<> Drain();

 protected:
  virtual Task<Result<Buffer>> receive(size_t most) = 0;

 private:
  Task<Result<Buffer>> takePending();

  Buffer pending_;
  BufferShare* share_ = nullptr;
};

// Datagrams to and from one destination, closed by destroying it. One task may receive while another sends.
class PacketConn {
 public:
  virtual ~PacketConn() = default;

  virtual Task<Result<Buffer>> Receive() = 0;
  // A datagram that is too large, or that the system has no room for, is dropped without an error.
  virtual Task<Result<>> Send(std::string_view datagram) = 0;
};

using StreamPtr = std::unique_ptr<Stream>;
using PacketConnPtr = std::unique_ptr<PacketConn>;

}  // namespace fenwa::proxy
