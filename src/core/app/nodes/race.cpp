#include "core/app/nodes/race.h"

#include <algorithm>

#include "base/channel.h"
#include "base/tasks.h"

namespace fenwa::app {

std::optional<RaceWinner> RaceNodes(const Context& ctx, Clock& clock, const std::vector<sub::Node>& nodes,
                                    const std::string& current, const UrlTest& test) {
  Channel<RaceWinner> answers;
  CancelSource race(ctx);
  Tasks tests(race.Ctx());
  size_t running = 0;
  for (const sub::Node& node : nodes) {
    running += tests.Go(
        [&, &tag = node.Meta.Tag](const Context& ctx) { answers.Send({tag, test(ctx, tag).value_or(0)}); });
  }

  std::optional<RaceWinner> best;
  for (; running > 0; --running) {
    const auto answer = answers.Receive(race.Ctx());
    if (!answer) break;
    if (answer->Millis < 1) continue;
    if (answer->Tag == current) return answer;
    if (!best) {
      const Duration grace = std::max<Duration>(50ms, Duration(1ms * answer->Millis) / 10);
      tests.Go([&, grace](const Context& ctx) {
        if (clock.Sleep(ctx, grace)) race.Cancel();
      });
    }
    if (!best || answer->Millis < best->Millis) best = answer;
  }
  return best;
}

}  // namespace fenwa::app
