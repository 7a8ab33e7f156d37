// SPDX-License-Identifier: MIT
#include <chrono>

#include "AtomicFile.h"
#include "Commands.h"
#include "Failure.h"
#include "PrometheusText.h"

namespace PoolbridgeCli {
namespace {

// Reads what the metrics show; a failure leaves the snapshot down and is handed back.
std::optional<Failure> TakeSnapshot(DaemonSession& session, MetricsSnapshot& snapshot) {
    const std::string action = "cannot read the configuration for metrics";
    auto start = std::chrono::steady_clock::now();
    std::optional<Failure> failure;
    try {
        snapshot.pools = session.Configuration(action);
        snapshot.daemonVersion = session.DaemonVersion(action);
        snapshot.api = session.DaemonApi(action);
        snapshot.up = true;
    } catch (const Failure& caught) {
        snapshot = MetricsSnapshot{};
        failure = caught;
    }
    snapshot.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failure;
}

}  // namespace

// A daemon that does not answer still gives metrics (poolbridge_up 0), written before the
// failure is reported, so that the textfile never keeps values of an earlier run.
void RunMetrics(CommandContext& context, const std::optional<std::string>& textfile) {
    MetricsSnapshot snapshot;
    std::optional<Failure> failure = TakeSnapshot(context.session, snapshot);
    std::string text = PrometheusText(snapshot);
    if (textfile) {
        ReplaceFile(*textfile, text);
    } else if (context.json && !failure) {
        PrintDocument(context, {{"up", snapshot.up},
                                {"query_duration_seconds", snapshot.durationSeconds},
                                {"metrics", text}});
    } else if (!context.json) {
        context.out << text;
    }
    if (failure) {
        throw *failure;
    }
    if (context.json && textfile) {
        PrintDocument(context, {{"up", snapshot.up},
                                {"query_duration_seconds", snapshot.durationSeconds},
                                {"textfile", *textfile}});
    }
}

}  // namespace PoolbridgeCli
