#pragma once
// Helpers of the benchmarks: ratios against a reference measured in the same
// run, printed after the figures, and the private temporary folder.

#include <string>

// Prints, after the run, the time of `name` divided by `divisor` times the time
// of `reference`, beside the goal: the median over pairs of runs of the two
// taken in turn, with the lowest and highest pair.
void BenchRatio(const std::string& name, const std::string& reference, double divisor, double goal,
                const std::string& note = {});

// Prints, after the run, `value` divided by `reference` beside the goal: a
// figure other than time (a file's size); a later call of that name replaces it.
void BenchFigureRatio(const std::string& name, double value, double reference, double goal,
                      const std::string& note = {});

// The private temporary folder of this benchmark run.
std::string BenchRoot();
