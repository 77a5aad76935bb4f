#include "core/netx/answering.h"

#include "base/channel.h"
#include "base/tasks.h"

namespace fenwa::netx {

std::string FirstAnswering(const Context& ctx, std::span<const std::string> addresses, const Check& check) {
  std::vector<Channel<bool>> results(addresses.size());
  Tasks tasks(ctx);
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (!tasks.Go([&, i](const Context& task) { results[i].Send(check(task, addresses[i])); }))
      results[i].Send(false);
  }
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::optional<bool> answered = results[i].Receive(ctx);
    if (!answered || ctx.Done()) break;
    if (*answered) return addresses[i];
  }
  return {};
}

bool ChatAnswers(Stack& stack, const Context& ctx, const std::string& address) {
  const Outcome response = stack.Do(ctx, {.URL = address, .Timeout = 8s});
  return response && response->Status < 500;
}

}  // namespace fenwa::netx
