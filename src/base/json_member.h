#pragma once

#include <string_view>

#include "base/json.h"

namespace fenwa::json {

// For JSON of no fixed shape: the member of that key, or null when there is none or `record` is no object.
inline const Value& Member(const Value& record, std::string_view key) {
  static const Value kNull;
  const Value* found = record.is_object() ? record.get_object().if_contains(key) : nullptr;
  return found ? *found : kNull;
}

}  // namespace fenwa::json
