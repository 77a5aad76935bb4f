#include "core/subrepo/shelf.h"

#include "base/crypto.h"
#include "base/json.h"

namespace fenwa::subrepo {
namespace {

constexpr std::string_view kProfileFile = "sub.bin";
constexpr std::string_view kStateFile = "state.json";

// Nodes stored before the mark was kept have none.
void markUdpOnly(sub::NodeMeta& meta) { meta.UDPOnly = meta.UDPOnly || sub::ListensOnUdpOnly(meta.Type); }

}  // namespace

Shelf::Shelf(store::Store& store)
    : store_(store),
      state_(json::Decode<subrepo::State>(store.Read(kStateFile).value_or("")).value_or(subrepo::State{})) {
  for (sub::NodeMeta& meta : state_.Nodes) markUdpOnly(meta);
}

Result<std::shared_ptr<const sub::Profile>> Shelf::Profile() {
  const std::lock_guard lock(filesMutex_);
  if (auto loaded = load(); !loaded) return Fail(loaded.error());
  return profile_;
}

std::string Shelf::Fingerprint() {
  const std::lock_guard lock(filesMutex_);
  return load() ? fingerprint_ : "";
}

State Shelf::State() const {
  const std::lock_guard lock(stateMutex_);
  return state_;
}

uint64_t Shelf::Generation() const {
  const std::lock_guard lock(stateMutex_);
  return generation_;
}

Result<bool> Shelf::Put(uint64_t generation, sub::Profile profile, subrepo::State state) {
  for (const sub::Node& node : profile.Nodes) state.Nodes.push_back(node.Meta);
  const std::string encoded = json::Encode(profile);

  const std::lock_guard lock(filesMutex_);
  if (generation != Generation()) return false;
  if (auto written = store_.WriteProtected(kProfileFile, encoded); !written) return Fail(written.error());
  profile_ = std::make_shared<const sub::Profile>(std::move(profile));
  fingerprint_ = crypto::Sha256Hex(encoded);
  // A state that lists the old nodes would be worse than none, which makes the next start update.
  if (!store_.Write(kStateFile, json::Encode(state))) store_.Remove(kStateFile);
  const std::lock_guard stateLock(stateMutex_);
  state_ = std::move(state);
  return true;
}

void Shelf::Clear() {
  const std::lock_guard lock(filesMutex_);
  store_.Remove(kProfileFile);
  store_.Remove(kStateFile);
  profile_.reset();
  const std::lock_guard stateLock(stateMutex_);
  state_ = {};
  ++generation_;
}

Result<> Shelf::load() {
  if (profile_) return {};
  const auto encoded = store_.ReadProtected(kProfileFile);
  if (!encoded) return Refuse("还没有节点，请先更新节点");
  auto profile = json::Decode<sub::Profile>(*encoded);
  if (!profile) return Fail("stored subscription", profile.error());
  for (sub::Node& node : profile->Nodes) markUdpOnly(node.Meta);
  profile_ = std::make_shared<const sub::Profile>(*std::move(profile));
  fingerprint_ = crypto::Sha256Hex(*encoded);
  return {};
}

}  // namespace fenwa::subrepo
