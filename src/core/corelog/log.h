#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "core/corelog/line.h"
#include "core/corelog/log_file.h"
#include "core/corelog/masker.h"

namespace fenwa::corelog {

// The log of one user context. Safe to use from any thread.
//
// Nothing is stored before it is masked. The newest 600 lines stay in memory, and those up to Warn also go
// to the file. Unless the verbose log is on, the engine's lines below Warn are dropped, as they would be a
// record of the user's browsing.
class Log {
 public:
  // Runs on the thread that wrote the engine's message, which may be carrying traffic: a hook only counts or
  // starts a task of its owner. Once a hook has been replaced it is not running.
  using Hook = std::function<void()>;

  // `file` is the path of "core.log"; without one the log lives in memory only.
  explicit Log(std::filesystem::path file = {}, Clock& clock = Clock::System());

  // The application's lines. An empty text writes nothing, and line breaks inside a text are indented.
  void App(std::string_view text) { AppAt(Level::Error, text); }
  void AppAt(Level level, std::string_view text);
  void AppInfo(std::string_view text);  // only while the verbose log is on
  void Note(Level level, std::string_view text) { AppAt(level, text); }

  // The engine's lines. A failure through a node is given its NodeHint, and a failure that keeps coming is
  // stored only now and then.
  void WriteMessage(Level level, std::string_view message);
  // Drops the engine's lines from memory and forgets how often each came.
  void ResetCore();

  // Called for every error of a connection through a node.
  void OnProxyFailure(Hook hook);
  // Called for every error about a certificate's dates, which a wrong clock causes.
  void OnClockCheck(Hook hook);

  // The engine's failures to reach this address's host are dropped.
  void SetLatencyURL(std::string_view address);
  void SetNodeHosts(std::span<const std::string> servers);
  void SetNodeServers(std::map<std::string, std::string> serverOfTag);
  std::string Mask(std::string_view text) const;

  bool Verbose() const { return verbose_; }
  void SetVerbose(bool on) { verbose_ = on; }

  // Oldest first; the engine's lines below Warn only while the verbose log is on.
  std::vector<Line> Lines() const;
  // Empties the memory and the files.
  void Clear();

 private:
  void append(Level level, std::string_view source, std::string_view text, std::string_view remark = {});
  void call(const Hook& hook);

  Clock& clock_;
  std::atomic<bool> verbose_ = false;

  mutable std::mutex mutex_;
  LogFile file_;
  std::deque<Line> lines_;
  Masker masker_;
  std::string latencyHost_;
  std::map<std::string, std::string> serverOfTag_;
  std::map<std::string, int64_t> repeats_;

  std::mutex hooksMutex_;
  Hook onProxyFailure_;
  Hook onClockCheck_;
};

}  // namespace fenwa::corelog
