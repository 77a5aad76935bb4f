#include "support/figure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

namespace fenwa::bench {
namespace {

std::string number(double value) {
  return std::abs(value) < 100 ? fmt::format("{:.3g}", value) : fmt::format("{:.0f}", value);
}

void report(std::string_view name, double measured, std::string_view relation, double goal,
            std::string_view unit, bool met, std::string_view detail) {
  fmt::print("| {} | {} {} | {} {} | {} | {} |\n", name, number(measured), unit, relation, number(goal),
             met ? "met" : "**missed**", detail);
  std::fflush(stdout);
}

}  // namespace

void ReportAtMost(std::string_view name, double measured, double goal, std::string_view unit,
                  std::string_view detail) {
  report(name, measured, "≤", goal, unit, measured <= goal, detail);
}

void ReportAtLeast(std::string_view name, double measured, double goal, std::string_view unit,
                   std::string_view detail) {
  report(name, measured, "≥", goal, unit, measured >= goal, detail);
}

void ReportBoth(std::string_view name, const Measure& first, const Measure& second, std::string_view detail) {
  const auto met = [](const Measure& each) {
    return each.AtLeast ? each.Measured >= each.Goal : each.Measured <= each.Goal;
  };
  const auto goal = [](const Measure& each) {
    return fmt::format("{} {}", each.AtLeast ? "≥" : "≤", number(each.Goal));
  };
  fmt::print("| {} | {} {}, {} {} | {}, {} | {} | {} |\n", name, number(first.Measured), first.Unit,
             number(second.Measured), second.Unit, goal(first), goal(second),
             met(first) && met(second) ? "met" : "**missed**", detail);
  std::fflush(stdout);
}

double Median(std::vector<double> samples) {
  std::ranges::sort(samples);
  return (samples.at((samples.size() - 1) / 2) + samples.at(samples.size() / 2)) / 2;
}

double TimeMillis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double MedianMillis(int runs, const std::function<void()>& work) {
  std::vector<double> samples(runs);
  std::ranges::generate(samples, [&] { return TimeMillis(work); });
  return Median(std::move(samples));
}

}  // namespace fenwa::bench
