#include "proxy/transport/codec.h"

#include <memory>

#include "base/defer.h"
#include "proxy/async/event.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

// Enough for the headers and tags that any codec adds to a whole read, so the output need not grow.
constexpr size_t kFramingRoom = 1024;

class CodedStream final : public Stream {
 public:
  // With `frameByFrame` each read gives the payload of one frame.
  CodedStream(StreamPtr inner, CodecPtr codec, bool frameByFrame)
      : inner_(std::move(inner)), codec_(std::move(codec)), frameByFrame_(frameByFrame) {
    notWriting_.Set();
  }

  Task<Result<>> Write(std::string_view bytes) override { return send(bytes, false); }
  Task<Result<>> CloseWrite() override { return send({}, true); }
  void Abort() override { inner_->Abort(); }
  void ChargeTo(BufferShare* share) override {
    Stream::ChargeTo(share);
    inner_->ChargeTo(share);
  }
  size_t Room() override { return inner_->Room(); }
  bool ReadsSmall() override { return inner_->ReadsSmall(); }
  Descriptor* OnlySocket() override { return inner_->OnlySocket(); }

 private:
  Task<Result<>> send(std::string_view payload, bool last) {
    // The reading task may be sending an answer.
    while (!notWriting_.IsSet()) co_await notWriting_.Wait();
    notWriting_.Reset();
    const Defer done([this] { notWriting_.Set(); });

    Buffer wire;
    wire.Reserve(payload.size() + kFramingRoom);
    codec_->Encode(payload, wire);
    const bool closeBelow = last && codec_->EncodeEnd(wire);
    const auto written = co_await inner_->Write(wire.View());
    if (!written || !closeBelow) co_return written;
    co_return co_await inner_->CloseWrite();
  }

  // The payload of the frames that have arrived whole. Those before a bad frame are passed on before its
  // failure, as they would be had the bad one arrived later.
  Result<Buffer> decode() {
    if (failure_) return Fail(*failure_);
    Buffer payload;
    payload.ChargeTo(Share());
    if (!frameByFrame_) payload.Reserve(inner_->Peek().size());
    while (!inner_->Peek().empty() && !codec_->Ended() && (!frameByFrame_ || payload.Empty())) {
      const auto used = codec_->Decode(inner_->Peek(), payload);
      if (!used && payload.Empty()) return Fail(used.error());
      if (!used) {
        failure_ = std::make_unique<Error>(used.error());
        break;
      }
      if (*used == 0) break;
      inner_->Skip(*used);
    }
    return payload;
  }

  // Apart from `receiveFrames`, whose frame waits for as long as the connection is open and so should have no
  // room for this write's result.
  Task<> answer() { (void)co_await Write({}); }

  Task<Result<Buffer>> receive(size_t most) override {
    return codec_->Transparent() ? inner_->Read(most) : receiveFrames(most);
  }

  Task<Result<Buffer>> receiveFrames(size_t most) {
    for (;;) {
      if (auto payload = decode(); !payload || !payload->Empty() || codec_->Ended()) co_return payload;
      if (codec_->OwesAnswer() && notWriting_.IsSet()) co_await answer();
      const auto more = co_await inner_->Fill(most);
      if (!more) co_return Fail(more.error());
      if (*more) continue;
      if (!inner_->Peek().empty() || codec_->MidFrame()) co_return Fail(std::string(failure::kEof));
      co_return Buffer();
    }
  }

  StreamPtr inner_;
  CodecPtr codec_;
  bool frameByFrame_;
  // Of a frame behind payload that has yet to be read. Rare, and so kept apart: an open connection has a
  // stream like this one all its life.
  std::unique_ptr<Error> failure_;
  Event notWriting_;
};

class CodedPackets final : public PacketConn {
 public:
  CodedPackets(StreamPtr inner, CodecPtr codec, size_t maxSize)
      : frames_(std::move(inner), std::move(codec), true), maxSize_(maxSize) {}

  Task<Result<Buffer>> Receive() override {
    auto datagram = co_await frames_.Read();
    if (datagram && datagram->Empty()) co_return Fail(std::string(failure::kEof));
    co_return datagram;
  }

  Task<Result<>> Send(std::string_view datagram) override {
    return frames_.Write(datagram.size() <= maxSize_ ? datagram : std::string_view());
  }

 private:
  CodedStream frames_;
  size_t maxSize_;
};

}  // namespace

StreamPtr NewCodedStream(StreamPtr inner, CodecPtr codec) {
  return std::make_unique<CodedStream>(std::move(inner), std::move(codec), false);
}

PacketConnPtr NewCodedPackets(StreamPtr inner, CodecPtr codec, size_t maxSize) {
  return std::make_unique<CodedPackets>(std::move(inner), std::move(codec), maxSize);
}

}  // namespace fenwa::proxy
