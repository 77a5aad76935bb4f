/*
 * Reads the loose number forms of a panel into a finite double.
 */
#include "core/panel/num.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "base/text.h"

namespace fenwa::panel {
namespace {

double parseNumber(std::string_view written) {
  const std::string text(Trim(written));
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // The whole text must be the number: " 12.50 " gives 12.5, but "12abc" gives 0.
  return end == text.data() + text.size() ? number : 0;
}

}  // namespace

Num Num::From(const json::Value& value) {
  double number = 0;
  if (value.is_number()) number = value.to_number<double>();
  if (value.is_bool()) number = value.get_bool() ? 1 : 0;
  if (value.is_string()) number = parseNumber(value.get_string());
  // Text such as "1e999" parses as infinity and is clamped to DBL_MAX. NaN needs its own test,
  // since clamp would let it through.
  return {std::isnan(number) ? 0 : std::clamp(number, -DBL_MAX, DBL_MAX)};
}

}  // namespace fenwa::panel
