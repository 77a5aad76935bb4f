#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "proxy/async/event.h"
#include "proxy/async/loop.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"

namespace fenwa::proxy {

// The connections that all the dials of a node share: one, and more only while the ones there are have no
// room, each filled before the next is opened. A dial is given the first open connection with room, which it
// takes at once, before it waits for anything; when none has room, a connection is made for it. Waiting for
// room on a connection is no fault of the connection's: a connection is judged by what it receives, and only
// one that has stalled, that hears nothing from its server, is closed, which fails the relays that wait on it
// in vain. A connection that carries nothing is closed as soon as another that stays has room.
//
// Where no more can be made, the dials that wait for room are given the connections in turn, and each one
// given is asked whether it is alive, so that a connection whose server has gone holds up none of them for
// long. One that ends of itself, as one that stops hearing from its server does, may not be alone: the
// others are asked at once, and those that have gone with it lose their places.
//
// Dials that come while a connection is being made wait for that attempt, which outlives the dial that began
// it and ends within its time limit, so a server that never answers holds the node up no longer than that.
// `T` has `bool Closed() const`, `bool Stalled() const`, `bool Full() const` (no room for another dial),
// `bool Idle() const` (it carries nothing), `void Close()`, `void Probe()` (asks the server whether it is
// alive, which it shows by ending the connection when it is not) and `Task<> WaitClosed()`. The opener may
// refer to its owner, which must declare this member after what the opener uses.
template <class T>
class SharedConnection {
 public:
  using Opener = std::function<Task<Result<std::shared_ptr<T>>>()>;

  // At most this many at once; beyond them, or when no other can be made, a dial waits for room on one.
  static constexpr size_t kMostConnections = 16;
  // How often connections that carry nothing are looked for while there are several.
  static constexpr Duration kSweep = 5s;

  SharedConnection(Duration limit, Opener open) : limit_(limit), open_(std::move(open)) {}

  Task<Result<std::shared_ptr<T>>> Get() {
    for (;;) {
      prune();
      for (const std::shared_ptr<T>& each : connections_) {
        if (!each->Full()) co_return each;
      }
      // Each attempt is followed by another look, so that the dials that waited for it take its room in turn,
      // and those that find none make the next.
      if (!attempt_ && connections_.size() >= kMostConnections) co_return waitOn();
      if (!attempt_) {
        attempt_ = std::make_shared<Attempt>();
        tasks_.Spawn(make(attempt_));
      }
      const std::shared_ptr<Attempt> attempt = attempt_;
      co_await attempt->Done.Wait();
      // Where no other could be made, the dial waits for room on one that there is.
      if (!attempt->Made) {
        prune();
        if (!connections_.empty()) co_return waitOn();
        co_return attempt->Made;
      }
    }
  }

  // The connections that are open now, oldest first.
  const std::vector<std::shared_ptr<T>>& Connections() const { return connections_; }

 private:
  struct Attempt {
    Event Done;
    Result<std::shared_ptr<T>> Made;
  };

  // A connection for a dial to wait for room on: the next in turn, asked whether it is alive.
  std::shared_ptr<T> waitOn() {
    const std::shared_ptr<T>& next = connections_[turn_++ % connections_.size()];
    next->Probe();
    return next;
  }

  // Forgets closed connections, closes stalled ones and those that carry nothing while an earlier one that
  // stays has room. When one has ended of itself, the others are asked whether they are alive.
  void prune() {
    bool room = false;
    bool lost = false;
    std::erase_if(connections_, [&](const std::shared_ptr<T>& each) {
      if (each->Closed() || each->Stalled()) {
        lost = true;
        each->Close();
        return true;
      }
      if (room && each->Idle()) {
        each->Close();
        return true;
      }
      room = room || !each->Full();
      return false;
    });
    if (lost) {
      for (const std::shared_ptr<T>& each : connections_) each->Probe();
    }
  }

  Task<> make(std::shared_ptr<Attempt> attempt) {
    attempt->Made = co_await WithTimeout(limit_, open_());
    if (attempt->Made) {
      connections_.push_back(*attempt->Made);
      tasks_.Spawn(watch(*attempt->Made));
      if (connections_.size() > 1 && !sweeping_) tasks_.Spawn(sweep());
    }
    attempt_.reset();
    attempt->Done.Set();
  }

  // Lets the others know at once when the connection ends of itself; it stays until then.
  Task<> watch(std::shared_ptr<T> connection) {
    co_await connection->WaitClosed();
    prune();
  }

  Task<> sweep() {
    sweeping_ = true;
    while (connections_.size() > 1) {
      co_await Sleep(kSweep);
      prune();
    }
    sweeping_ = false;
  }

  Duration limit_;
  Opener open_;
  std::vector<std::shared_ptr<T>> connections_;
  std::shared_ptr<Attempt> attempt_;
  size_t turn_ = 0;  // Of the connection that the next dial to wait for room waits on.
  bool sweeping_ = false;
  TaskGroup tasks_;  // Last, so that an attempt ends before what it uses.
};

}  // namespace fenwa::proxy
