#pragma once

#include <functional>
#include <string_view>
#include <vector>

// A benchmark reports each figure as one row of the table that scripts/bench prints.
namespace fenwa::bench {

// `unit` follows both numbers: "ms", or "× nginx" for a ratio. `detail` gives what a ratio was made from.
void ReportAtMost(std::string_view name, double measured, double goal, std::string_view unit,
                  std::string_view detail = {});
void ReportAtLeast(std::string_view name, double measured, double goal, std::string_view unit,
                   std::string_view detail = {});

// One figure of a row that has two, and its goal: at least or at most `Goal`.
struct Measure {
  double Measured;
  bool AtLeast;
  double Goal;
  std::string_view Unit;
};
// One row whose goal is met only when both figures meet theirs.
void ReportBoth(std::string_view name, const Measure& first, const Measure& second,
                std::string_view detail = {});

double Median(std::vector<double> samples);
// How long one call takes, in milliseconds.
double TimeMillis(const std::function<void()>& work);
double MedianMillis(int runs, const std::function<void()>& work);

}  // namespace fenwa::bench
