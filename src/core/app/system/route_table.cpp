#include "core/app/system/route_table.h"

#include "base/text.h"
#include "core/app/system/network_setup.h"

namespace fenwa::app {

bool Route::IsWide() const {
  constexpr int kWidestOrdinary = 9;
  if (IsDefault()) return true;
  const auto prefix = Cut(Destination, "/");
  const std::string_view address = prefix ? prefix->first : Destination;
  std::optional<int64_t> bits = prefix ? ParseInt(prefix->second) : std::nullopt;
  if (address.contains(':')) return bits && *bits < kWidestOrdinary;

  // netstat leaves out trailing zeros, and the length where the remaining numbers imply it.
  const auto numbers = Split(address, ".");
  if (!prefix) bits = 8 * std::ssize(numbers);
  const auto first = ParseInt(numbers.front());
  return first && *first != 10 && *first != 127 && bits && *bits < kWidestOrdinary;
}

std::vector<Route> ReadRoutes(platform::Tools& tools, const char* family) {
  const std::string table = ToolOutput(tools, platform::kNetstat, {"-rn", "-f", family});
  std::vector<Route> routes;
  for (const std::string_view line : Split(table, "\n")) {
    const auto fields = Fields(line);
    if (fields.size() < 4 || fields[0] == "Destination") continue;
    routes.push_back(
        {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])});
  }
  return routes;
}

}  // namespace fenwa::app
