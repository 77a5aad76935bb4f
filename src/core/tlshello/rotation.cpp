#include "core/tlshello/rotation.h"

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/routes.h"

namespace fenwa::tlshello {
namespace {

constexpr int kFailuresToMoveOn = 3;
constexpr int64_t kDay = 24 * 60 * 60;
constexpr int64_t kRememberFor = 30 * kDay;
constexpr Duration kSameNetworkFor = 10s;

const Preset* after(const Preset* preset) {
  return preset == &Presets().back() ? &Presets().front() : preset + 1;
}

}  // namespace

std::string CurrentNetwork() {
  const auto route = platform::DefaultRoute().value_or(platform::Route{});
  return crypto::Sha256Hex(route.Interface + " " + route.Gateway.value_or(IP()).String()).substr(0, 16);
}

Rotation::Rotation(Clock& clock, std::function<std::string()> network)
    : clock_(clock), findNetwork_(std::move(network)) {}

void Rotation::SetPersistence(std::string_view saved, Writer writer) {
  auto worked = json::Decode<decltype(worked_)>(saved).value_or(decltype(worked_)());
  const int64_t oldest = UnixSeconds(clock_.Now()) - kRememberFor;
  std::erase_if(worked, [oldest](const auto& entry) { return entry.second.At < oldest; });

  const std::lock_guard hooksLock(hooksMutex_);
  writer_ = std::move(writer);
  const std::lock_guard lock(mutex_);
  worked_ = std::move(worked);
}

void Rotation::SetLogger(Logger logger) {
  const std::lock_guard lock(hooksMutex_);
  logger_ = std::move(logger);
}

Rotation::Choice Rotation::Choose(std::string_view fingerprint) {
  const std::lock_guard lock(mutex_);
  followNetwork();
  const Preset* preset = settled();
  return {preset ? preset : &PresetFor(fingerprint), network_};
}

void Rotation::Report(const Choice& choice, bool gotThrough) {
  const std::lock_guard lock(mutex_);
  // A handshake begun before the last move says nothing about the preset in use.
  if (choice.Network != network_ || (settled() && settled() != choice.Hello)) return;
  if (gotThrough) return succeeded(*choice.Hello);
  if (++trial_.failures == kFailuresToMoveOn) trial_ = {.preset = after(choice.Hello)};
}

std::string Rotation::Status() {
  const std::lock_guard lock(mutex_);
  followNetwork();
  std::string_view last = "-";
  if (const auto known = worked_.find(network_); known != worked_.end()) {
    const Preset* preset = FindPreset(known->second.Code);
    last = preset ? preset->Code : "?";
  }
  std::vector<std::string> order;
  for (const Preset& preset : Presets()) order.emplace_back(preset.Code);
  return fmt::format("H：{} / {}", last, Join(order, "-"));
}

void Rotation::followNetwork() {
  const Instant now = clock_.Steady();
  if (now < networkExpires_) return;
  networkExpires_ = now + kSameNetworkFor;
  if (std::string network = findNetwork_(); network != network_) {
    network_ = std::move(network);
    trial_ = {};
  }
}

const Preset* Rotation::settled() const {
  if (trial_.preset) return trial_.preset;
  const auto known = worked_.find(network_);
  return known == worked_.end() ? nullptr : FindPreset(known->second.Code);
}

void Rotation::succeeded(const Preset& preset) {
  Worked& worked = worked_[network_];
  const bool changed = worked.Code != preset.Code;
  // Dead nodes move the rotation too, so a move is news only once it has helped.
  std::string news =
      changed && trial_.preset ? fmt::format("TLS 握手多次失败，已改用握手方式 {}", preset.Code) : "";
  trial_ = {};

  const int64_t now = UnixSeconds(clock_.Now());
  if (!changed && now - worked.At < kDay) return;
  worked = {std::string(preset.Code), now};
  tasks_.Go([this, news = std::move(news)](const Context&) { publish(news); });
}

void Rotation::publish(const std::string& news) {
  const std::lock_guard hooksLock(hooksMutex_);
  std::unique_lock lock(mutex_);
  const std::string state = json::Encode(worked_);
  lock.unlock();

  if (logger_ && !news.empty()) logger_(news);
  // A state that cannot be written is found again by the same rotation.
  if (writer_) std::ignore = writer_(state);
}

}  // namespace fenwa::tlshello
