#pragma once

#include <vector>

#include "core/app/session.h"
#include "core/panel/num.h"

// What the relays share in turning the panel's records into answers.
namespace fenwa::app {

// A panel's switch counts as on unless it is there and 0.
inline bool SwitchedOff(const panel::OptNum& flag) { return flag.Present && flag.Int() == 0; }

template <class Record, class View>
Result<std::vector<View>> ConvertEach(const Result<std::vector<Record>>& records,
                                      View (&convert)(const Record&)) {
  if (!records) return Fail(records.error());
  std::vector<View> views;
  for (const Record& record : *records) views.push_back(convert(record));
  return views;
}

// As Session::Relay, and a good answer becomes the cached one.
auto RelayAndCache(Session& session, CachedAnswer name, std::invocable auto read) {
  const auto stamp = session.Current();
  auto answer = session.Relay(read);
  if (answer) session.SaveAnswer(stamp, name, json::Encode(*answer));
  return answer;
}

}  // namespace fenwa::app
