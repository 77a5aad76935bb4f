#pragma once

#include <map>
#include <string>

namespace fenwa::enginetypes {

// The entry whose key fits a name most closely, or null. A key is a name, or "." and a suffix, which stands
// for that name and every one beneath it.
template <class T>
const T* FindByPattern(const std::map<std::string, T>& entries, const std::string& name) {
  auto found = entries.find(name);
  const std::string dotted = "." + name;
  for (size_t dot = 0; found == entries.end() && dot != std::string::npos; dot = dotted.find('.', dot + 1)) {
    found = entries.find(dotted.substr(dot));
  }
  return found == entries.end() ? nullptr : &found->second;
}

}  // namespace fenwa::enginetypes
