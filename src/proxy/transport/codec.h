#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"
#include "proxy/bytes/buffer.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

// The client's side of a protocol's framing on one connection: bytes in, bytes out, no I/O, and nothing
// shared with other connections.
class Codec {
 public:
  virtual ~Codec() = default;

  // Appends whatever the codec owes the server, such as its request header, and then the payload's frames.
  virtual void Encode(std::string_view payload, Buffer& wire) = 0;
  // Appends the protocol's mark for the end of sending. True when the stream below is to be half-closed too.
  virtual bool EncodeEnd(Buffer& /*wire*/) { return true; }

  // Decodes at most one frame from the front of `wire` and appends its payload. Answers the bytes used, or 0
  // to be asked again when there are more.
  virtual Result<size_t> Decode(std::string_view wire, Buffer& payload) = 0;
  // From here on the payload is the wire's bytes as they are, so they need not be copied through `Decode`.
  virtual bool Transparent() const { return false; }
  // The server has marked the end of its sending.
  virtual bool Ended() const { return false; }
  // A part of a frame has been decoded, so the stream must not end here.
  virtual bool MidFrame() const { return false; }
  // What was decoded calls for an answer, which the next `Encode` gives.
  virtual bool OwesAnswer() const { return false; }
};

using CodecPtr = std::unique_ptr<Codec>;

StreamPtr NewCodedStream(StreamPtr inner, CodecPtr codec);
// One datagram to a frame; those that are empty or longer than `maxSize` are dropped.
PacketConnPtr NewCodedPackets(StreamPtr inner, CodecPtr codec, size_t maxSize);

}  // namespace fenwa::proxy
