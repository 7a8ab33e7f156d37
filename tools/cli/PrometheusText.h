// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Listing.h"

namespace PoolbridgeCli {

// One configuration query's outcome, as the metrics show it: what the daemon reported, or
// nothing when the query failed.
struct MetricsSnapshot {
    bool up = false;
    double durationSeconds = 0;
    std::string daemonVersion;
    std::string api;
    std::vector<Pool> pools;
};

// The snapshot in Prometheus' text exposition format (version 0.0.4): a HELP and a TYPE line
// per metric family, then its samples. When the query failed only poolbridge_up (0) and the
// query's duration are given, so that no value outlives the query that read it.
std::string PrometheusText(const MetricsSnapshot& snapshot);

// A label value as the format writes it: backslash, double quote and line feed escaped, and
// bytes that are not UTF-8 replaced by U+FFFD.
std::string EscapedLabelValue(const std::string& value);

}  // namespace PoolbridgeCli
