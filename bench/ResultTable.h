// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Bench {

// The median and the range of a benchmark's repetitions.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    int samples = 0;
};

Spread SpreadOf(std::vector<double> values);

// Keeps the time per iteration of every repetition of every benchmark, by its registered
// name, and prints one line per repetition to standard error as progress.
class RepetitionCollector : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    // Wall-clock or CPU seconds per iteration of each repetition of `name`.
    Spread WallSeconds(const std::string& name) const;
    Spread CpuSeconds(const std::string& name) const;
    bool Has(const std::string& name) const { return wall_.count(name) != 0; }

  private:
    std::map<std::string, std::vector<double>> wall_;
    std::map<std::string, std::vector<double>> cpu_;
};

// A Markdown table, printed when complete.
class Table {
  public:
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
    void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    void Print(std::FILE* out) const;

  private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

// "1,234" for counts; `digits` after the point for the others.
std::string Count(double value);
std::string Fixed(double value, int digits);
// "412 (395–450)": the median and the range, scaled by `scale`.
std::string WithRange(const Spread& spread, double scale, int digits);
// The ratio of two medians, "1.08×".
std::string Ratio(double value, double baseline);

}  // namespace Bench
