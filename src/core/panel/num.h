#pragma once

#include <cstdint>

#include "base/json.h"
#include "base/saturate.h"

namespace fenwa::panel {

// A number as panels send it: plain or quoted. True reads as 1, and anything else that is no number as 0.
struct Num {
  double Value = 0;  // always finite

  static Num From(const json::Value& value);
  // Rounded half away from zero, and saturated.
  int64_t Int() const { return SaturatingRound(Value); }
};

struct OptNum : Num {
  bool Present = false;  // the member was there and not null

  static OptNum From(const json::Value& value) { return {Num::From(value), !value.is_null()}; }
};

}  // namespace fenwa::panel

namespace fenwa::json {

template <std::derived_from<panel::Num> T>
struct Codec<T> {
  static Value Write(const T& number) {
    if constexpr (std::same_as<T, panel::OptNum>) {
      if (!number.Present) return nullptr;
    }
    return number.Value == std::trunc(number.Value) ? Value(number.Int()) : Value(number.Value);
  }
  static Result<> Read(const Value& value, T& into) {
    into = T::From(value);
    return {};
  }
};

}  // namespace fenwa::json
