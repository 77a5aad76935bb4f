#include "core/corelog/log.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "base/text.h"
#include "base/url.h"
#include "core/corelog/engine_message.h"
#include "core/corelog/hints.h"

namespace fenwa::corelog {
namespace {

constexpr size_t kLinesKept = 600;
constexpr size_t kLongestLine = 4000;  // characters
constexpr size_t kMessagesCounted = 1000;
constexpr int64_t kRepeatsStored = 5;  // after these, the 8th, 16th, 32nd… is stored

bool isEngineDetail(const Line& line) {
  return line.Source == kSourceEngine && line.Level > static_cast<int>(Level::Warn);
}

}  // namespace

Log::Log(std::filesystem::path file, Clock& clock) : clock_(clock), file_(std::move(file)) {}

void Log::AppAt(Level level, std::string_view text) {
  const std::lock_guard lock(mutex_);
  append(level, kSourceApp, text);
}

void Log::AppInfo(std::string_view text) {
  if (verbose_) AppAt(Level::Info, text);
}

void Log::WriteMessage(Level level, std::string_view message) {
  if (level > Level::Warn && !verbose_) return;
  const auto failure = ConnectionFailure::Parse(message);
  const bool throughProxy = failure && failure->ThroughProxy();
  if (level <= Level::Error && throughProxy) call(onProxyFailure_);
  if (level <= Level::Error && message.contains("expired or not yet valid")) call(onClockCheck_);

  const std::lock_guard lock(mutex_);
  if (failure && EqualFold(failure->Host, latencyHost_)) return;
  std::string hint;
  if (throughProxy) {
    const auto server = serverOfTag_.find(failure->Tag);
    hint = NodeHint(failure->Type, failure->Cause, server == serverOfTag_.end() ? "" : server->second);
  }
  std::string remark = hint.empty() ? "" : fmt::format("（{}）", hint);

  if (level <= Level::Warn) {
    // A dead node fails every connection alike, whatever its destination.
    if (repeats_.size() >= kMessagesCounted) repeats_.clear();
    const int64_t count = ++repeats_[hint.empty() ? std::string(message) : failure->Tag + hint];
    if (count > kRepeatsStored && !std::has_single_bit(static_cast<uint64_t>(count))) return;
    if (count > kRepeatsStored) remark += fmt::format("（×{}）", count);
  }
  append(level, kSourceEngine, message, remark);
}

void Log::ResetCore() {
  const std::lock_guard lock(mutex_);
  std::erase_if(lines_, [](const Line& line) { return line.Source == kSourceEngine; });
  repeats_.clear();
}

void Log::OnProxyFailure(Hook hook) {
  const std::lock_guard lock(hooksMutex_);
  onProxyFailure_ = std::move(hook);
}

void Log::OnClockCheck(Hook hook) {
  const std::lock_guard lock(hooksMutex_);
  onClockCheck_ = std::move(hook);
}

void Log::SetLatencyURL(std::string_view address) {
  const std::lock_guard lock(mutex_);
  if (const auto url = Url::Parse(address)) latencyHost_ = url->Host;
}

void Log::SetNodeHosts(std::span<const std::string> servers) {
  const std::lock_guard lock(mutex_);
  masker_ = Masker(servers);
}

void Log::SetNodeServers(std::map<std::string, std::string> serverOfTag) {
  const std::lock_guard lock(mutex_);
  serverOfTag_ = std::move(serverOfTag);
}

std::string Log::Mask(std::string_view text) const {
  const std::lock_guard lock(mutex_);
  return masker_.Mask(text);
}

std::vector<Line> Log::Lines() const {
  const std::lock_guard lock(mutex_);
  std::vector<Line> lines(lines_.begin(), lines_.end());
  if (!verbose_) std::erase_if(lines, isEngineDetail);
  return lines;
}

void Log::Clear() {
  const std::lock_guard lock(mutex_);
  lines_.clear();
  repeats_.clear();
  file_.Clear();
}

void Log::append(Level level, std::string_view source, std::string_view text, std::string_view remark) {
  const std::string masked = masker_.Mask(Trim(text));
  if (masked.empty()) return;
  // Indented, a line break inside outside text cannot pass for the start of another line.
  const std::string indented =
      ReplaceAll(WithoutControls(ReplaceAll(FirstRunes(masked, kLongestLine), "\r", "")), "\n", "\n    ");
  Line line{static_cast<int>(level), indented + std::string(remark), std::string(source),
            UnixMillis(clock_.Now())};
  if (level <= Level::Warn) file_.Append(line.String());
  if (lines_.size() == kLinesKept) lines_.pop_front();
  lines_.push_back(std::move(line));
}

void Log::call(const Hook& hook) {
  const std::lock_guard lock(hooksMutex_);
  if (hook) hook();
}

}  // namespace fenwa::corelog
