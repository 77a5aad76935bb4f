#include "proxy/engine/relay.h"

#include "proxy/async/race.h"
#include "proxy/engine/silence.h"
#include "proxy/engine/splice.h"
#include "proxy/failures.h"
#include "proxy/transport/socket.h"

namespace fenwa::proxy {
namespace {

// How long a request header waits to leave together with the client's first bytes. In some protocols the
// server speaks first, and then there will be none.
constexpr Duration kHeaderDelay = 50ms;

// Returns once the meter has stood still for `limit`.
Task<Result<>> silence(const Meter& meter, Duration limit) {
  co_await Silence(meter, limit);
  co_return {};
}

// What `from` is to read for `to`: the writer's room counts only where the reader heeds it.
size_t roomFor(Stream& from, Stream& to) { return from.ReadsSmall() ? Buffer::kSmallRead : to.Room(); }

Result<> unlessAnswered(const Meter& meter, const Error& error) {
  if (meter.Bytes().Down > 0) return {};
  return Fail(error);
}

// Whichever direction ends first ends the relay, which then answers `Verdict`. An idle relay is most of what
// an open connection costs, so the directions answer nothing themselves and leave their rare waits to
// coroutines of their own, which keeps the frames that wait all the while small.
class StreamRelay {
 public:
  StreamRelay(Stream& client, Stream& remote, Meter& meter, Duration halfClosedLimit)
      : client_(client),
        remote_(remote),
        meter_(meter),
        halfClosedLimit_(halfClosedLimit),
        splicing_(CanSplice(client, remote)) {}

  Task<> Upload(const std::function<void(std::string_view)>& onFirstBytes,
                const std::function<void()>& onClientFinished) {
    if (client_.Peek().empty() && !co_await headerSent()) co_return remote_.Abort();
    for (;;) {
      // Once the first bytes have been seen, if they are to be.
      if (splicing_ && (!onFirstBytes || meter_.Bytes().Up > 0) && client_.Peek().empty()) {
        const SplicedEnd end = co_await SpliceRest(client_, remote_, meter_, &Traffic::Up);
        if (end.ReadFailure) co_return remote_.Abort();
        if (!end.WriteFailed && onClientFinished) onClientFinished();
        break;
      }
      const auto bytes = co_await client_.Read(roomFor(client_, remote_));
      if (!bytes) co_return remote_.Abort();
      if (bytes->Empty()) {
        if (onClientFinished) onClientFinished();
        break;
      }
      if (onFirstBytes && meter_.Bytes().Up == 0) onFirstBytes(bytes->View());
      meter_.Count(&Traffic::Up, bytes->Size());
      // A server that has stopped reading may still have an answer on its way.
      if (const auto written = co_await remote_.Write(bytes->View()); !written) break;
    }
    co_await finish(remote_);
  }

  // Ends the relay as soon as nothing has passed for `limit`.
  Task<> Idle(Duration limit) {
    co_await Silence(meter_, limit);
    client_.Abort();
    remote_.Abort();
  }

  Task<> Download() {
    for (;;) {
      if (splicing_ && remote_.Peek().empty()) {
        const SplicedEnd end = co_await SpliceRest(remote_, client_, meter_, &Traffic::Down);
        if (end.ReadFailure) {
          client_.Abort();
          verdict_ = unlessAnswered(meter_, SocketError(end.ReadFailure).error());
          co_return;
        }
        if (end.WriteFailed) co_return remote_.Abort();
        break;
      }
      const auto bytes = co_await remote_.Read(roomFor(remote_, client_));
      if (!bytes) {
        client_.Abort();
        verdict_ = unlessAnswered(meter_, bytes.error());
        co_return;
      }
      if (bytes->Empty()) break;
      meter_.Count(&Traffic::Down, bytes->Size());
      if (const auto written = co_await client_.Write(bytes->View()); !written) co_return remote_.Abort();
    }
    if (meter_.Bytes().Up > 0 && halvesFinished_ == 0) {
      verdict_ = unlessAnswered(meter_, Error{std::string(failure::kEof)});
    }
    co_await finish(client_);
  }

  Result<> Verdict() { return std::move(verdict_); }

 private:
  // Lets the client's first bytes leave with the request header, but sends the header alone when there are
  // none within the delay. False when the client failed meanwhile.
  Task<bool> headerSent() {
    const auto first = co_await WithTimeout(kHeaderDelay, client_.Fill());
    if (!first && first.error().Message != failure::kTimeout) co_return false;
    if (!first) (void)co_await remote_.Write({});
    co_return true;
  }

  // Passes one side's end of sending on to `receiver`. Once both have ended the relay is over; until then
  // the other may go on, as long as it is not silent for the half-closed limit.
  Task<> finish(Stream& receiver) {
    (void)co_await receiver.CloseWrite();
    if (++halvesFinished_ == 2) co_return;
    co_await Silence(meter_, halfClosedLimit_);
    client_.Abort();
    remote_.Abort();
  }

  Stream& client_;
  Stream& remote_;
  Meter& meter_;
  Duration halfClosedLimit_;
  bool splicing_;
  int halvesFinished_ = 0;
  Result<> verdict_;
};

Task<Result<>> sendPackets(PacketConn& client, Buffer first, PacketConn& remote, Meter& meter) {
  for (Result<Buffer> datagram = std::move(first); datagram; datagram = co_await client.Receive()) {
    const Buffer sending = std::move(*datagram);
    meter.Count(&Traffic::Up, sending.Size());
    const auto sent = co_await remote.Send(sending.View());
    if (!sent) co_return unlessAnswered(meter, sent.error());
  }
  co_return {};
}

Task<Result<>> receivePackets(PacketConn& client, PacketConn& remote, Meter& meter) {
  for (;;) {
    const auto datagram = co_await remote.Receive();
    if (!datagram) co_return unlessAnswered(meter, datagram.error());
    meter.Count(&Traffic::Down, datagram->Size());
    if (const auto sent = co_await client.Send(datagram->View()); !sent) co_return {};
  }
}

}  // namespace

Task<Result<>> Relay(Stream& client, Stream& remote, Meter& meter, const Timeouts& limits,
                     std::function<void(std::string_view)> onFirstBytes,
                     std::function<void()> onClientFinished) {
  StreamRelay relay(client, remote, meter, limits.HalfClosed);
  co_await Race(relay.Upload(onFirstBytes, onClientFinished), relay.Download(), relay.Idle(limits.Idle));
  co_return relay.Verdict();
}

Task<Result<>> RelayPackets(PacketConn& client, Buffer first, PacketConn& remote, Meter& meter,
                            Duration idleLimit) {
  return Race(sendPackets(client, std::move(first), remote, meter), receivePackets(client, remote, meter),
              silence(meter, idleLimit));
}

}  // namespace fenwa::proxy
