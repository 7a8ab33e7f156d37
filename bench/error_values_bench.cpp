// SPDX-License-Identifier: MIT
// The error values on their own: building a record, a D-Bus error record, chaining a cause
// onto a sole owner and onto a shared head, and copying and releasing a handle. Prints one
// table of ns and allocations per operation.
//
//   error_values_bench [--smoke] [benchmark flags]
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "ResultTable.h"
#include "common/ErrorRecords.h"
#include "poolbridge/impl/DBusErrorRecord.h"

namespace {

constexpr Common::ErrorLocation Here{0x42, __FILE__, "ErrorValuesBench", 1};
constexpr const char ErrorName[] = "org.freedesktop.DBus.Error.ServiceUnknown";
constexpr const char ErrorMessage[] =
    "The name org.storage.stratis1 was not provided by any "
    ".service files";

const Common::Error& Cause() {
    static const Common::Error cause = Common::MakeError(Common::StratisReturnCode, Here);
    return cause;
}

const Common::Error& SharedHead() {
    static const Common::Error head = Common::MakeError(Common::StratisRequestFailed, Here);
    return head;
}

struct Operation {
    const char* name;
    const char* label;
    std::function<void()> run;
};

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations{
        {"copy", "handle copy and release",
         [] {
             Common::Error copy = SharedHead();
             benchmark::DoNotOptimize(copy);
         }},
        {"make", "MakeError and release",
         [] {
             Common::Error error = Common::MakeError(Common::DBusFailure, Here);
             benchmark::DoNotOptimize(error);
         }},
        {"dbus", "MakeDBusError and release",
         [] {
             DBusError raised;
             dbus_error_init(&raised);
             dbus_set_error_const(&raised, ErrorName, ErrorMessage);
             Common::Error error = DuravOd::Impl::MakeDBusError(Here, raised);
             benchmark::DoNotOptimize(error);
         }},
        {"sole", "MakeError + SetCause on the sole owner, release",
         [] {
             Common::Error error = Common::MakeError(Common::StratisRequestFailed, Here);
             Common::SetCause(error, Cause());
             benchmark::DoNotOptimize(error);
         }},
        {"shared", "handle copy + SetCause on a shared head, release",
         [] {
             Common::Error error = SharedHead();
             Common::SetCause(error, Cause());
             benchmark::DoNotOptimize(error);
         }},
    };
    return operations;
}

double AllocationsPerOperation(const Operation& operation) {
    constexpr int Count = 1000;
    operation.run();
    Bench::CountingScope scope;
    for (int i = 0; i < Count; ++i) {
        operation.run();
    }
    return static_cast<double>(scope.Counts().allocations) / Count;
}

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--smoke") {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (const Operation& operation : Operations()) {
        benchmark::RegisterBenchmark((std::string("error/") + operation.name).c_str(),
                                     [&operation](benchmark::State& state) {
                                         for (auto _ : state) {
                                             operation.run();
                                         }
                                     });
    }
    Bench::RepetitionCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    auto median = [&](const char* name) {
        return collector.CpuSeconds(std::string("error/") + name).median;
    };
    Bench::Table table(
        {"Operation", "ns/op: median (range)", "SetCause alone (ns)", "allocations/op"});
    for (const Operation& operation : Operations()) {
        Bench::Spread time = collector.CpuSeconds(std::string("error/") + operation.name);
        std::string alone = "–";
        if (operation.name == std::string("sole")) {
            alone = Bench::Fixed((time.median - median("make")) * 1e9, 1);
        } else if (operation.name == std::string("shared")) {
            alone = Bench::Fixed((time.median - median("copy")) * 1e9, 1);
        }
        table.Row({operation.label, Bench::WithRange(time, 1e9, 1), alone,
                   Bench::Fixed(AllocationsPerOperation(operation), 2)});
    }
    table.Print(stdout);
    return 0;
}
