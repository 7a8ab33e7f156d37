// SPDX-License-Identifier: MIT
#include "ResultTable.h"

#include <algorithm>
#include <cmath>

namespace Bench {

Spread SpreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    spread.median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    spread.low = values.front();
    spread.high = values.back();
    spread.samples = static_cast<int>(values.size());
    return spread;
}

bool RepetitionCollector::ReportContext(const Context&) {
    return true;
}

void RepetitionCollector::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
            continue;
        }
        const std::string& name = run.run_name.function_name;
        double iterations = static_cast<double>(run.iterations);
        wall_[name].push_back(run.real_accumulated_time / iterations);
        cpu_[name].push_back(run.cpu_accumulated_time / iterations);
        std::fprintf(stderr, "  %-40s %12.0f ns  (%lld iterations)\n", name.c_str(),
                     run.real_accumulated_time / iterations * 1e9,
                     static_cast<long long>(run.iterations));
    }
}

Spread RepetitionCollector::WallSeconds(const std::string& name) const {
    auto found = wall_.find(name);
    return found == wall_.end() ? Spread{} : SpreadOf(found->second);
}

Spread RepetitionCollector::CpuSeconds(const std::string& name) const {
    auto found = cpu_.find(name);
    return found == cpu_.end() ? Spread{} : SpreadOf(found->second);
}

void Table::Print(std::FILE* out) const {
    auto line = [out](const std::vector<std::string>& cells) {
        std::fputs("|", out);
        for (const std::string& cell : cells) {
            std::fprintf(out, " %s |", cell.c_str());
        }
        std::fputs("\n", out);
    };
    line(header_);
    std::fputs("|", out);
    for (size_t column = 0; column < header_.size(); ++column) {
        std::fputs(column == 0 ? "---|" : "---:|", out);
    }
    std::fputs("\n", out);
    for (const auto& row : rows_) {
        line(row);
    }
    std::fputs("\n", out);
}

std::string Count(double value) {
    std::string digits = std::to_string(static_cast<long long>(std::llround(value)));
    std::string grouped;
    int start = digits[0] == '-' ? 1 : 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        grouped += digits[i];
        size_t left = digits.size() - i - 1;
        if (static_cast<int>(i) >= start && left > 0 && left % 3 == 0) {
            grouped += ',';
        }
    }
    return grouped;
}

std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string WithRange(const Spread& spread, double scale, int digits) {
    if (spread.samples == 0) {
        return "–";
    }
    return Fixed(spread.median * scale, digits) + " (" + Fixed(spread.low * scale, digits) + "–" +
           Fixed(spread.high * scale, digits) + ")";
}

std::string Ratio(double value, double baseline) {
    if (baseline <= 0 || value <= 0) {
        return "–";
    }
    return Fixed(value / baseline, 2) + "×";
}

}  // namespace Bench
