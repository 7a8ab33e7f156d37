// SPDX-License-Identifier: MIT
// The library's managed objects walk against a bare libdbus walk of the same in-memory reply.
// After the runs it prints, for each reply shape, the ratio of the two times measured in this
// same process: "ratio walk/baseline = X".
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BareLibdbusWalk.h"
#include "ManagedObjectsReply.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"

namespace {

using DuravOd::StratisPool;

Bench::ReplyShape ShapeOf(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2))};
}

DBusMessageIter FirstArgument(DBusMessage* reply) {
    DBusMessageIter iterator;
    dbus_message_iter_init(reply, &iterator);
    return iterator;
}

void SetCounters(benchmark::State& state, const Bench::ReplyShape& shape) {
    state.counters["objects"] = shape.Objects();
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(shape.Objects()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The host's pattern: one list, filled again on every call.
void BM_ManagedObjectsWalk(benchmark::State& state) {
    Bench::ReplyShape shape = ShapeOf(state);
    DuravOd::Impl::MessagePtr reply = Bench::BuildManagedObjectsReply(shape);
    DBusMessageIter arguments = FirstArgument(reply.get());
    std::vector<StratisPool> pools;
    for (auto _ : state) {
        Common::Error result = DuravOd::Impl::ReadManagedObjects(arguments, pools);
        if (result.Failed()) {
            state.SkipWithError("the walk failed on a well-formed reply");
            break;
        }
        benchmark::DoNotOptimize(pools.data());
    }
    SetCounters(state, shape);
}

void BM_BareLibdbusWalk(benchmark::State& state) {
    Bench::ReplyShape shape = ShapeOf(state);
    DuravOd::Impl::MessagePtr reply = Bench::BuildManagedObjectsReply(shape);
    DBusMessageIter arguments = FirstArgument(reply.get());
    std::vector<StratisPool> pools;
    for (auto _ : state) {
        Bench::BareLibdbusWalk(arguments, pools);
        benchmark::DoNotOptimize(pools.data());
    }
    SetCounters(state, shape);
}

// pools, filesystems per pool, block devices per pool
void ReplyShapes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({100, 100, 10})->Args({300, 100, 4})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ManagedObjectsWalk)->Apply(ReplyShapes);
BENCHMARK(BM_BareLibdbusWalk)->Apply(ReplyShapes);

// Keeps each benchmark's CPU time per shape (the median when runs are repeated) and prints
// the walk's time over the baseline's once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (single || median)) {
                times_[run.run_name.args][run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void PrintRatios() const {
        for (const auto& [shape, byName] : times_) {
            auto walk = byName.find("BM_ManagedObjectsWalk");
            auto baseline = byName.find("BM_BareLibdbusWalk");
            if (walk != byName.end() && baseline != byName.end() && baseline->second > 0) {
                std::printf("reply %s: ratio walk/baseline = %.3f\n", shape.c_str(),
                            walk->second / baseline->second);
            }
        }
    }

  private:
    std::map<std::string, std::map<std::string, double>> times_;
};

// Both walks must produce the same list, or the ratio compares different work.
bool WalksAgree() {
    Bench::ReplyShape shape{20, 30, 5};
    DuravOd::Impl::MessagePtr reply = Bench::BuildManagedObjectsReply(shape);
    std::vector<StratisPool> walked;
    std::vector<StratisPool> bare;
    if (DuravOd::Impl::ReadManagedObjects(FirstArgument(reply.get()), walked).Failed()) {
        return false;
    }
    Bench::BareLibdbusWalk(FirstArgument(reply.get()), bare);
    auto same = [](const StratisPool& a, const StratisPool& b) {
        auto fields = [](const StratisPool& p) {
            return std::tie(p.ObjectPath, p.Uuid, p.Name, p.TotalPhysicalSize, p.TotalPhysicalUsed);
        };
        if (fields(a) != fields(b) || a.BlockDevs.size() != b.BlockDevs.size() ||
            a.Volumes.size() != b.Volumes.size()) {
            return false;
        }
        for (size_t i = 0; i < a.BlockDevs.size(); ++i) {
            const auto& x = a.BlockDevs[i];
            const auto& y = b.BlockDevs[i];
            if (std::tie(x.ObjectPath, x.Uuid, x.Devnode, x.TotalPhysicalSize, x.Tier) !=
                std::tie(y.ObjectPath, y.Uuid, y.Devnode, y.TotalPhysicalSize, y.Tier)) {
                return false;
            }
        }
        for (size_t i = 0; i < a.Volumes.size(); ++i) {
            const auto& x = a.Volumes[i];
            const auto& y = b.Volumes[i];
            if (std::tie(x.ObjectPath, x.Uuid, x.Name, x.Devnode, x.Used) !=
                std::tie(y.ObjectPath, y.Uuid, y.Name, y.Devnode, y.Used)) {
                return false;
            }
        }
        return true;
    };
    return walked.size() == static_cast<size_t>(shape.pools) && walked.size() == bare.size() &&
           std::equal(walked.begin(), walked.end(), bare.begin(), same);
}

}  // namespace

int main(int argc, char** argv) {
    if (!WalksAgree()) {
        std::fputs("the walk and the baseline disagree on the same reply\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
