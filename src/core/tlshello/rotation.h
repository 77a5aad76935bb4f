#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "base/tasks.h"
#include "core/tlshello/preset.h"

namespace fenwa::tlshello {

// Tells networks apart by their default route, without revealing it.
std::string CurrentNetwork();

// Chooses the ClientHello of connections to nodes. Some networks cut off handshakes of a certain shape, so
// failures in a row move on to the next preset, and the one that works on a network is remembered. One for
// the process; safe to use from any thread.
class Rotation {
 public:
  using Writer = std::function<Result<>(std::string_view state)>;
  using Logger = std::function<void(const std::string& text)>;

  // One handshake's preset, and the network on which it was chosen.
  struct Choice {
    const Preset* Hello;
    std::string Network;
  };

  explicit Rotation(Clock& clock = Clock::System(), std::function<std::string()> network = CurrentNetwork);

  // Replaces what is remembered by `saved`, less entries older than 30 days. The writer is called, in the
  // background, after each change. Once a writer or a logger has been replaced it is not running.
  void SetPersistence(std::string_view saved, Writer writer);
  void SetLogger(Logger logger);

  // The node's fingerprint decides only on a network of which nothing is known. Neither call waits.
  Choice Choose(std::string_view fingerprint);
  void Report(const Choice& choice, bool gotThrough);

  // "H：C / C-F-S": the preset that last worked on this network, and the order of rotation.
  std::string Status();

 private:
  struct Worked {
    std::string Code;
    int64_t At = 0;

    void Describe(auto& field) {
      field("code", Code);
      field("at", At);
    }
  };
  struct Trial {
    const Preset* preset = nullptr;  // Set once failures have moved on.
    int failures = 0;
  };

  void followNetwork();
  const Preset* settled() const;
  void succeeded(const Preset& preset);
  void publish(const std::string& news);

  Clock& clock_;
  const std::function<std::string()> findNetwork_;

  std::mutex hooksMutex_;  // Taken before mutex_.
  Writer writer_;
  Logger logger_;

  std::mutex mutex_;
  std::map<std::string, Worked> worked_;
  std::string network_;
  Instant networkExpires_ = Instant::min();
  Trial trial_;
  Tasks tasks_;
};

}  // namespace fenwa::tlshello
