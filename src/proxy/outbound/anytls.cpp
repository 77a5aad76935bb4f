#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "proxy/async/event.h"
#include "proxy/async/loop.h"
#include "proxy/async/task_group.h"
#include "proxy/bytes/wire.h"
#include "proxy/engine/runtime.h"
#include "proxy/failures.h"
#include "proxy/outbound/anytls_frames.h"
#include "proxy/outbound/node.h"

namespace fenwa::proxy {
namespace {

using anytls::AppendFrame;
using anytls::Command;
using anytls::PaddingScheme;

constexpr std::string_view kClient = "fenwa/1.0";
// The destination that asks the server for datagrams in the stream, each after its length.
constexpr std::string_view kUdpOverStream = "sp.v2.udp-over-tcp.arpa";
constexpr char kConnectedDatagrams = 1;
// What a stream may hold of data that its reader has not taken, before the session stops reading for it.
constexpr size_t kInboxLimit = 64 * 1024;
constexpr size_t kMaxServerText = 200;

// Alerts and refusals are the server's text on their way into the log.
std::string refusal(std::string_view text) {
  std::string line = ValidUtf8(FirstRunes(text, kMaxServerText));
  std::ranges::replace_if(line, [](unsigned char c) { return c < 0x20 || c == 0x7F; }, ' ');
  return "proxy refused: " + line;
}

// What the session has received for the stream that it carries.
struct Inbox {
  Buffer Data;
  bool Answered = false;  // The server has acknowledged the stream or sent something on it.
  bool Ended = false;
  std::optional<Error> Failure;
  Event Arrived;
  Event Taken;
};

class Session;

// The sessions of one node that carry no stream, and the padding scheme that new sessions take.
class Pool {
 public:
  Pool(const AnyTlsOptions& options, Runtime& runtime)
      : check_(std::chrono::seconds(options.IdleCheckSeconds > 0 ? options.IdleCheckSeconds : 30)),
        timeout_(std::chrono::seconds(options.IdleTimeoutSeconds > 0 ? options.IdleTimeoutSeconds : 60)),
        kept_(static_cast<size_t>(std::max(options.MinIdleSessions, 0))),
        runtime_(runtime),
        scheme_(std::make_shared<PaddingScheme>(PaddingScheme::Default())) {}

  std::shared_ptr<const PaddingScheme> Scheme() const { return scheme_; }
  void Update(PaddingScheme scheme) { scheme_ = std::make_shared<PaddingScheme>(std::move(scheme)); }
  uint64_t NextSequence() { return ++sequence_; }
  Runtime& Host() { return runtime_; }

  // The newest idle session that still works, if any.
  std::shared_ptr<Session> Take();
  void Release(std::shared_ptr<Session> session);

 private:
  struct Idle {
    std::shared_ptr<Session> Waiting;
    Instant Since;
  };

  Task<> closeStale();

  Duration check_;
  Duration timeout_;
  size_t kept_;
  Runtime& runtime_;
  std::shared_ptr<const PaddingScheme> scheme_;
  uint64_t sequence_ = 0;
  std::vector<Idle> idle_;  // The oldest first.
  bool checking_ = false;
  TaskGroup tasks_;
};

// One TLS connection to the server, which carries one stream at a time and then waits in the pool for the
// next. Its writes are its own, so a stream whose write is cancelled cannot cut a frame in two.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(StreamPtr tls, const std::shared_ptr<Pool>& pool)
      : tls_(std::move(tls)), pool_(pool), scheme_(pool->Scheme()), sequence_(pool->NextSequence()) {}

  uint64_t Sequence() const { return sequence_; }
  bool Broken() const { return failure_.has_value(); }

  // Sends the password, which is a write of its own, and starts the session's reading and writing.
  Task<Result<>> Start(std::string_view password) {
    const auto sent =
        co_await tls_->Write(anytls::Authentication(password, scheme_->AuthenticationPadding()));
    if (!sent) co_return sent;
    writes_ = 1;
    tasks_.Spawn(readFrames());
    tasks_.Spawn(writeFrames());
    co_return {};
  }

  // The stream to what `request` names, which leaves at once; on a new session the settings go with it.
  StreamPtr Open(std::string_view request);
  // Returns when the bytes, and all queued before them, are written.
  Task<Result<>> Send(uint32_t stream, std::string_view bytes);
  // Ends the stream and, unless the session is broken or the server never answered it, offers the session
  // for the next.
  void Finish(uint32_t stream);

 private:
  void queue(Command command, uint32_t stream, std::string_view data = {}) {
    AppendFrame(outgoing_, command, stream, data);
    queued_ += anytls::kHeaderSize + data.size();
    haveOutgoing_.Set();
  }

  // Returns when what has been queued is written.
  Task<Result<>> written();

  void fail(Error error) {
    if (failure_) return;
    failure_ = error;
    progress_.Set();
    // A stream that the server has ended is whole, whatever becomes of the session.
    if (inbox_ && !inbox_->Ended) {
      inbox_->Failure = std::move(error);
      inbox_->Arrived.Set();
    }
  }

  Task<> writeFrames() {
    for (;;) {
      while (outgoing_.Empty() && !heartOwed_) {
        haveOutgoing_.Reset();
        co_await haveOutgoing_.Wait();
      }
      // However many requests came, one answer shows that the session is alive.
      if (std::exchange(heartOwed_, false)) queue(Command::HeartResponse, 0);
      Buffer wire;
      if (opening_ > 0) {
        wire.Append(outgoing_.View().substr(0, std::exchange(opening_, 0)));
        outgoing_.Consume(wire.Size());
      } else {
        wire = std::move(outgoing_);
      }
      Result<> sent;
      if (writes_ >= scheme_->Stop()) {
        sent = co_await tls_->Write(wire.View());
      } else {
        for (const std::string& piece : scheme_->Split(writes_, wire.View())) {
          if (sent = co_await tls_->Write(piece); !sent) break;
        }
      }
      ++writes_;
      if (!sent) co_return fail(sent.error());
      written_ += wire.Size();
      progress_.Set();
    }
  }

  Task<> readFrames() {
    for (;;) {
      const auto frame = anytls::PeekFrame(tls_->Peek());
      if (!frame) co_return fail(frame.error());
      if (!*frame) {
        const auto more = co_await tls_->Fill();
        if (!more) co_return fail(more.error());
        if (!*more) co_return fail(Error{.Message = std::string(failure::kEof)});
        continue;
      }
      const size_t size = (*frame)->Size;
      if (const auto taken = take(**frame); !taken) co_return fail(taken.error());
      tls_->Skip(size);
      // A reader that falls behind holds up the session rather than filling the memory.
      while (inbox_ && inbox_->Data.Size() >= kInboxLimit) {
        const std::shared_ptr<Inbox> inbox = inbox_;
        inbox->Taken.Reset();
        co_await inbox->Taken.Wait();
      }
    }
  }

  Result<> take(const anytls::Frame& frame) {
    Inbox* const inbox = frame.Stream == current_ && inbox_ ? inbox_.get() : nullptr;
    switch (frame.Kind) {
      case Command::Push:
      case Command::SynAck:
      case Command::Fin:
        if (!inbox) return {};  // For a stream that has been closed.
        inbox->Answered = true;
        if (frame.Kind == Command::Push) inbox->Data.Append(frame.Data);
        if (frame.Kind == Command::SynAck && !frame.Data.empty()) inbox->Failure = Error{refusal(frame.Data)};
        if (frame.Kind == Command::Fin && !inbox->Failure) inbox->Ended = true;
        inbox->Arrived.Set();
        return {};
      case Command::HeartRequest:
        heartOwed_ = true;
        haveOutgoing_.Set();
        return {};
      case Command::UpdatePadding:
        // For the sessions to come; one that does not parse leaves the scheme as it was.
        if (auto scheme = PaddingScheme::Parse(frame.Data); scheme) {
          if (const auto pool = pool_.lock()) pool->Update(std::move(*scheme));
        }
        return {};
      case Command::Alert:
        if (const auto pool = pool_.lock())
          pool->Host().Log(LogLevel::Warning, "anytls: " + refusal(frame.Data));
        return Fail(refusal(frame.Data));
      case Command::Waste:
      case Command::HeartResponse:
      case Command::ServerSettings:
        return {};
      case Command::Syn:
      case Command::Settings:
        break;
    }
    return Fail(std::string(failure::kForged));
  }

  StreamPtr tls_;
  std::weak_ptr<Pool> pool_;
  std::shared_ptr<const PaddingScheme> scheme_;
  uint64_t sequence_;
  std::optional<Error> failure_;

  Buffer outgoing_;
  uint64_t queued_ = 0;   // Bytes of frames queued since the start,
  uint64_t written_ = 0;  // and of those written.
  size_t writes_ = 0;
  bool settingsOwed_ = true;
  // Of what is queued, the bytes of the settings and the first stream's request: a write of their own, so
  // that the scheme cuts and pads the user's first bytes as the next.
  size_t opening_ = 0;
  bool heartOwed_ = false;
  Event haveOutgoing_;
  Event progress_;

  uint32_t nextStream_ = 1;
  uint32_t current_ = 0;
  std::shared_ptr<Inbox> inbox_;

  TaskGroup tasks_;
};

class AnyTlsStream final : public Stream {
 public:
  AnyTlsStream(std::shared_ptr<Session> session, uint32_t id, std::shared_ptr<Inbox> inbox)
      : session_(std::move(session)), id_(id), inbox_(std::move(inbox)) {}
  ~AnyTlsStream() override { session_->Finish(id_); }

  Task<Result<>> Write(std::string_view bytes) override { return session_->Send(id_, bytes); }
  // The protocol has no end of sending alone: its end of a stream ends the answer too. So the stream stays
  // open until the server ends it or the stream is closed, which the relay does when a half-closed
  // connection has been silent too long.
  Task<Result<>> CloseWrite() override { return session_->Send(id_, {}); }

 protected:
  Task<Result<Buffer>> receive(size_t) override {
    for (;;) {
      if (!inbox_->Data.Empty()) {
        Buffer data = std::move(inbox_->Data);
        inbox_->Taken.Set();
        co_return data;
      }
      if (inbox_->Failure) co_return Fail(*inbox_->Failure);
      if (inbox_->Ended) co_return Buffer();
      inbox_->Arrived.Reset();
      co_await inbox_->Arrived.Wait();
    }
  }

 private:
  std::shared_ptr<Session> session_;
  uint32_t id_;
  std::shared_ptr<Inbox> inbox_;
};

StreamPtr Session::Open(std::string_view request) {
  current_ = nextStream_++;
  const bool opening = std::exchange(settingsOwed_, false);
  if (opening) {
    queue(Command::Settings, 0, fmt::format("v=2\nclient={}\npadding-md5={}", kClient, scheme_->Md5()));
  }
  queue(Command::Syn, current_);
  queue(Command::Push, current_, request);
  if (opening) opening_ = outgoing_.Size();
  inbox_ = std::make_shared<Inbox>();
  if (failure_) inbox_->Failure = failure_;
  return std::make_unique<AnyTlsStream>(shared_from_this(), current_, inbox_);
}

Task<Result<>> Session::Send(uint32_t stream, std::string_view bytes) {
  while (!bytes.empty() && !failure_) {
    const std::string_view data = bytes.substr(0, anytls::kMaxData);
    queue(Command::Push, stream, data);
    bytes.remove_prefix(data.size());
  }
  return written();
}

Task<Result<>> Session::written() {
  const uint64_t mine = queued_;
  while (written_ < mine && !failure_) {
    progress_.Reset();
    co_await progress_.Wait();
  }
  if (failure_) co_return Fail(*failure_);
  co_return {};
}

void Session::Finish(uint32_t stream) {
  const bool answered = inbox_->Answered;
  const bool ended = inbox_->Ended;
  inbox_->Taken.Set();
  inbox_.reset();
  current_ = 0;
  // A server that never answered may be gone without a word, and would take the next stream with it.
  if (failure_ || !answered) return;
  // A stream that the server has ended needs no end from us.
  if (!ended) queue(Command::Fin, stream);
  if (const auto pool = pool_.lock()) pool->Release(shared_from_this());
}

std::shared_ptr<Session> Pool::Take() {
  while (!idle_.empty()) {
    std::shared_ptr<Session> session = std::move(idle_.back().Waiting);
    idle_.pop_back();
    if (!session->Broken()) return session;
  }
  return nullptr;
}

void Pool::Release(std::shared_ptr<Session> session) {
  const auto place = std::ranges::upper_bound(idle_, session->Sequence(), {},
                                              [](const Idle& idle) { return idle.Waiting->Sequence(); });
  idle_.insert(place, {std::move(session), std::chrono::steady_clock::now()});
  if (!std::exchange(checking_, true)) tasks_.Spawn(closeStale());
}

Task<> Pool::closeStale() {
  while (!idle_.empty()) {
    co_await Sleep(check_);
    const Instant stale = std::chrono::steady_clock::now() - timeout_;
    // The newest are kept for the next streams, and the oldest go first.
    const size_t old = idle_.size() - std::min(kept_, idle_.size());
    std::erase_if(idle_, [&, index = size_t(0)](const Idle& idle) mutable {
      return idle.Waiting->Broken() || (index++ < old && idle.Since <= stale);
    });
  }
  checking_ = false;
}

// Each datagram after its length, to the one destination named first.
class DatagramCodec final : public Codec {
 public:
  explicit DatagramCodec(const Address& destination)
      : request_(kConnectedDatagrams + SocksAddress(destination)) {}

  void Encode(std::string_view payload, Buffer& wire) override {
    wire.Append(std::exchange(request_, {}));
    if (payload.empty()) return;
    wire.Append(Number(payload.size(), 2));
    wire.Append(payload);
  }

  Result<size_t> Decode(std::string_view wire, Buffer& payload) override {
    if (wire.size() < 2 || wire.size() < 2 + ReadNumber(wire, 2)) return 0;
    const size_t size = ReadNumber(wire, 2);
    payload.Append(wire.substr(2, size));
    return 2 + size;
  }

 private:
  std::string request_;  // Until it is sent.
};

class AnyTls final : public Node {
 public:
  AnyTls(const OutboundOptions& options, Runtime& runtime)
      : Node(options, runtime),
        password_(options.Password),
        noUdp_(options.NoUdp),
        pool_(std::make_shared<Pool>(options.AnyTls, runtime)) {}

  Task<Result<StreamPtr>> Dial(Address destination) override { return open(SocksAddress(destination)); }

  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    if (noUdp_)
      co_return Fail(Error{.Message = "the node carries no UDP", .Kind = std::string(failure::kDeclined)});
    auto stream = co_await open(SocksAddress(*Address::From(kUdpOverStream, 0)));
    if (!stream) co_return Fail(stream.error());
    co_return NewCodedPackets(std::move(*stream), std::make_unique<DatagramCodec>(destination), UINT16_MAX);
  }

 private:
  Task<Result<StreamPtr>> open(std::string request) {
    std::shared_ptr<Session> session = pool_->Take();
    if (!session) {
      auto tls = co_await connect();
      if (!tls) co_return Fail(tls.error());
      session = std::make_shared<Session>(std::move(*tls), pool_);
      if (const auto started = co_await session->Start(password_); !started) co_return Fail(started.error());
    }
    co_return session->Open(request);
  }

  std::string password_;
  bool noUdp_;
  std::shared_ptr<Pool> pool_;
};

}  // namespace

MadeOutbound NewAnyTls(const OutboundOptions& options, Runtime& runtime) {
  if (options.Password.empty()) return Fail("no password");
  OutboundOptions overTls = options;
  overTls.Tls.Enabled = true;
  return Node::Make<AnyTls>(overTls, runtime);
}

}  // namespace fenwa::proxy
