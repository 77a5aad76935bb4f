#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace fenwa::fuzz {

// Takes any bytes. It finds a fault by crashing, by hanging, or through `Check`.
using Target = void (*)(std::string_view input);

// Those that are linked into this program, each by the name of its file and of its folder of seeds.
inline std::map<std::string, Target>& Targets() {
  static std::map<std::string, Target> targets;
  return targets;
}

inline bool Register(std::string name, Target target) {
  return Targets().emplace(std::move(name), target).second;
}

// Ends the process when a promise is broken.
inline void Check(bool kept, const char* promise) {
  if (kept) return;
  std::fprintf(stderr, "Broken promise: %s\n", promise);
  std::abort();
}

// Whether `part` is a view into `whole`.
inline bool Within(std::string_view part, std::string_view whole) {
  return part.empty() || (part.begin() >= whole.begin() && part.end() <= whole.end());
}

}  // namespace fenwa::fuzz
