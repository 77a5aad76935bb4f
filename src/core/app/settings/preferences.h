#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fields.h"
#include "core/store/store.h"

namespace fenwa::app {

struct Prefs {
  std::string Selected;  // The tag of the node the user chose.
  std::string Mode;      // "rule" or "global".
  bool TUN = true;
  bool TUNChosen = false;  // Until the user has chosen, every start of the core wants TUN.
  std::string Router;
  std::string RouterWay;
  std::vector<std::string> Backups;
  bool NoFailback = false;

  void Describe(auto& field) {
    field("selected", Selected, json::kLenient);
    field("mode", Mode, json::kLenient);
    field("tun", TUN, json::kLenient);
    field("tun_chosen", TUNChosen, json::kLenient | json::kOmitEmpty);
    field("router", Router, json::kLenient | json::kOmitEmpty);
    field("router_way", RouterWay, json::kLenient | json::kOmitEmpty);
    field("backups", Backups, json::kLenient | json::kOmitEmpty);
    field("no_failback", NoFailback, json::kLenient | json::kOmitEmpty);
  }
};

// The user's choices. The file holds the newest change, and a reader never waits for the disk. A write that
// fails is not reported: the change then lasts as long as the process. A running engine is not touched.
class Preferences {
 public:
  explicit Preferences(store::Store& store);

  Prefs Get() const;
  // Answers the record as changed, in which any mode but "global" has become "rule".
  Prefs Change(const std::function<void(Prefs&)>& edit);

  void SetPrefs(std::string_view node, std::string_view mode);
  void SetTUN(bool on);

 private:
  store::Store& store_;
  std::mutex writing_;  // Held from a change to the end of its write; taken before mutex_.
  mutable std::mutex mutex_;
  Prefs prefs_;
};

}  // namespace fenwa::app
