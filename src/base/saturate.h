#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Arithmetic on numbers that come from outside: a result too large becomes the nearest that fits.
namespace fenwa {

inline constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

constexpr int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? kInt64Min : kInt64Max;
  return sum;
}

constexpr int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) return b > 0 ? kInt64Min : kInt64Max;
  return difference;
}

constexpr int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? kInt64Min : kInt64Max;
  return product;
}

// Rounds half away from zero; not-a-number gives 0.
inline int64_t SaturatingRound(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 0x1p63) return kInt64Max;
  if (value <= -0x1p63) return kInt64Min;
  return std::llround(value);
}

}  // namespace fenwa
