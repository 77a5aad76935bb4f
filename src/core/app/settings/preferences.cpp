/*
 * Keeps the preferences in memory and writes them to a JSON file after each change. Both setters
 * go through Change, so the mode is settled on every path.
 */
#include "core/app/settings/preferences.h"

#include "base/json.h"
#include "core/config/builder.h"

namespace fenwa::app {
namespace {

constexpr char kFile[] = "prefs.json";

// Anything but the global mode, an empty or unknown text included, becomes the rule mode.
void settleMode(Prefs& prefs) {
  if (prefs.Mode != config::kModeGlobal) prefs.Mode = config::kModeRule;
}

}  // namespace

Preferences::Preferences(store::Store& store)
    : store_(store), prefs_(json::Decode<Prefs>(store.Read(kFile).value_or("")).value_or(Prefs())) {
  settleMode(prefs_);
  // Until SetTUN records a choice, TUN is on whatever the file says.
  if (!prefs_.TUNChosen) prefs_.TUN = true;
}

Prefs Preferences::Get() const {
  const std::lock_guard lock(mutex_);
  return prefs_;
}

Prefs Preferences::Change(const std::function<void(Prefs&)>& edit) {
  // Held throughout, so changes and their file writes keep one order. mutex_ covers only the
  // copying, so Get never waits for the file.
  const std::lock_guard writing(writing_);
  Prefs changed = Get();
  edit(changed);
  settleMode(changed);
  {
    const std::lock_guard lock(mutex_);
    prefs_ = changed;
  }
  // A failed write is ignored: the change then lasts only as long as this object.
  std::ignore = store_.Write(kFile, json::Encode(changed));
  return changed;
}

void Preferences::SetPrefs(std::string_view node, std::string_view mode) {
  Change([&](Prefs& prefs) {
    prefs.Selected = node;
    prefs.Mode = mode;
  });
}

void Preferences::SetTUN(bool on) {
  Change([&](Prefs& prefs) {
    prefs.TUN = on;
    prefs.TUNChosen = true;
  });
}

}  // namespace fenwa::app
