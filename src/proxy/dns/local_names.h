#pragma once

#include <algorithm>
#include <string_view>

namespace fenwa::proxy {

inline constexpr std::string_view kLocalSuffixes[] = {"localhost", "local", "localdomain", "lan",
                                                      "home.arpa"};

// Whether `name` is `suffix` or lies beneath it. Both are in lower case.
inline bool IsWithin(std::string_view name, std::string_view suffix) {
  return name.ends_with(suffix) &&
         (name.size() == suffix.size() || name[name.size() - suffix.size() - 1] == '.');
}

// Whether only the local network can know the name.
inline bool IsLocalName(std::string_view name) {
  return !name.contains('.') || std::ranges::any_of(kLocalSuffixes, [name](std::string_view suffix) {
    return IsWithin(name, suffix);
  });
}

}  // namespace fenwa::proxy
