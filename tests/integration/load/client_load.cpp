// SPDX-License-Identifier: MIT
// The library under load: threads with a client each, against the simulator on a private bus.
// Each thread makes a pool of its own and then, call after call, reads the daemon's version and
// the configuration and creates and destroys a filesystem. Exits 0 when no call failed and, with
// --check-memory, the resident memory at the end is within 10% of what it was after the
// warm-up (not in sanitizer builds, whose runtimes hold on to freed memory).
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "poolbridge/StratisClient.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int threads = 8;
    int calls = 2000;
    bool checkMemory = false;
};

Settings ParseArguments(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check-memory") == 0) {
            settings.checkMemory = true;
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            settings.threads = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
            settings.calls = std::atoi(argv[++i]);
        }
    }
    return settings;
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One call of the round, chosen by its number; a failure is described in `failure`.
bool Call(DuravOd::StratisClient& client, const std::string& poolPath, int number,
          std::string& failure) {
    Common::Error result;
    switch (number % 3) {
        case 0: {
            std::string version;
            result = client.GetDaemonVersion(version);
            break;
        }
        case 1: {
            std::vector<DuravOd::StratisPool> pools;
            result = client.GetConfiguration(pools);
            break;
        }
        default: {
            std::string filesystem;
            result = client.CreateFilesystem(poolPath, "fs" + std::to_string(number), filesystem);
            if (!result.Failed()) {
                result = client.DestroyFilesystem(poolPath, filesystem);
            }
        }
    }
    if (result.Failed()) {
        failure = result.Describe();
        return false;
    }
    return true;
}

struct Worker {
    int failures = 0;
    std::string firstFailure;
};

void Work(int index, const Settings& settings, std::barrier<>& warmedUp, std::barrier<>& measured,
          Worker& worker) {
    std::shared_ptr<DuravOd::StratisClient> client;
    std::string poolPath;
    auto fail = [&](const std::string& what) {
        if (worker.failures++ == 0) {
            worker.firstFailure = what;
        }
    };
    if (Common::Error result = DuravOd::StratisClient::Create(client); result.Failed()) {
        fail(result.Describe());
    } else if (Common::Error made =
                   client->CreatePool("load" + std::to_string(index),
                                      {"/dev/sim/load" + std::to_string(index)}, poolPath);
               made.Failed()) {
        fail(made.Describe());
    }
    const int warmUpCalls = settings.calls / 10;
    for (int number = 0; number < settings.calls; ++number) {
        if (number == warmUpCalls) {
            warmedUp.arrive_and_wait();
            measured.arrive_and_wait();
        }
        std::string failure;
        if (client != nullptr && !poolPath.empty() && !Call(*client, poolPath, number, failure)) {
            fail(failure);
        }
    }
    if (warmUpCalls >= settings.calls) {
        warmedUp.arrive_and_wait();
        measured.arrive_and_wait();
    }
}

int Run(const Settings& settings) {
    TestSupport::PrivateBus bus;
    bus.Start();
    TestSupport::ChildProcess simulator(TestSupport::Launch{.argv = {POOLBRIDGE_SIM_PROGRAM}});
    if (!simulator.WaitForLine(TestSupport::Stream::Out, "ready", std::chrono::seconds(10))) {
        std::fprintf(stderr, "client_load: the simulator did not get ready\n");
        return 1;
    }
    std::vector<Worker> workers(settings.threads);
    std::barrier<> warmedUp(settings.threads + 1);
    std::barrier<> measured(settings.threads + 1);
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (int i = 0; i < settings.threads; ++i) {
        threads.emplace_back(
            [&, i] { Work(i, settings, warmedUp, measured, workers[static_cast<size_t>(i)]); });
    }
    warmedUp.arrive_and_wait();
    const long afterWarmUp = ResidentKiB();
    measured.arrive_and_wait();
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long atEnd = ResidentKiB();
    int failures = 0;
    for (const Worker& worker : workers) {
        failures += worker.failures;
        if (!worker.firstFailure.empty()) {
            std::fprintf(stderr, "client_load: %s\n", worker.firstFailure.c_str());
        }
    }
    const long total = static_cast<long>(settings.threads) * settings.calls;
    std::printf(
        "client_load: %d threads x %d calls: %ld calls in %.2f s (%.0f/s), %d failed; "
        "resident %ld KiB after warm-up, %ld KiB at the end (%+.1f%%)\n",
        settings.threads, settings.calls, total, seconds, total / seconds, failures, afterWarmUp,
        atEnd, 100.0 * (atEnd - afterWarmUp) / afterWarmUp);
    const bool memoryFlat = !settings.checkMemory || atEnd <= afterWarmUp + afterWarmUp / 10;
    return failures == 0 && memoryFlat ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(ParseArguments(argc, argv));
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "client_load: %s\n", problem.what());
        return 1;
    }
}
