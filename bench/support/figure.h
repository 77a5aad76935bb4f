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

double Median(std::vector<double> samples);
// How long one call takes, in milliseconds.
double TimeMillis(const std::function<void()>& work);
double MedianMillis(int runs, const std::function<void()>& work);

}  // namespace fenwa::bench
