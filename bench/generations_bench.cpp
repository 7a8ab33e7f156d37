// SPDX-License-Identifier: MIT
// The configuration query end to end in each daemon generation: a private bus, one simulator
// per generation on it (poolbridge-sim --api 1, 2 and 3, each populated alike), one client of
// the library settled on each, and GetConfiguration timed in interleaved rounds so that all
// three see the same machine. Prints each generation's median and its ratio to 1.x.
//
//   generations_bench SIMULATOR [POOLS:FILESYSTEMS:BLOCKDEVS] [ROUNDS] [GENERATIONS]
//
// GENERATIONS lists the ones to run, e.g. "13" (default "123"); the first is the reference.
#include <dbus/dbus.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "poolbridge/StratisClient.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"

namespace {

using Clock = std::chrono::steady_clock;

// What one process spent on one generation's queries, per query.
struct CpuShare {
    double client = 0;
    double bus = 0;
    double daemon = 0;
};

struct Generation {
    char api = '1';
    std::unique_ptr<TestSupport::ChildProcess> simulator;
    std::shared_ptr<DuravOd::StratisClient> client;
    std::vector<double> milliseconds;
    std::vector<double> rawMilliseconds;
    std::size_t objects = 0;
    std::size_t replyBytes = 0;
    CpuShare cpu;
};

// The same GetManagedObjects by bare libdbus, its reply not read: what the daemon, the bus and
// libdbus's own checks of the message cost, whatever the client makes of it.
double TimeRawCall(DBusConnection* connection, char api, std::size_t& replyBytes) {
    const std::string name = std::string("org.storage.stratis") + api;
    const std::string path = "/org/storage/stratis" + std::string(1, api);
    DBusMessage* call = dbus_message_new_method_call(
        name.c_str(), path.c_str(), "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    DBusError error;
    dbus_error_init(&error);
    const auto start = Clock::now();
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, -1, &error);
    const auto stop = Clock::now();
    dbus_message_unref(call);
    if (reply == nullptr) {
        const std::string problem = error.message != nullptr ? error.message : "no reply";
        dbus_error_free(&error);
        throw std::runtime_error("raw call to " + name + ": " + problem);
    }
    char* marshalled = nullptr;
    int length = 0;
    if (dbus_message_marshal(reply, &marshalled, &length)) {
        replyBytes = static_cast<std::size_t>(length);
        dbus_free(marshalled);
    }
    dbus_message_unref(reply);
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

std::size_t CountObjects(const std::vector<DuravOd::StratisPool>& pools) {
    std::size_t count = 0;
    for (const DuravOd::StratisPool& pool : pools) {
        count += 1 + pool.BlockDevs.size() + pool.Volumes.size();
    }
    return count;
}

double TimeQuery(Generation& generation) {
    std::vector<DuravOd::StratisPool> pools;
    const auto start = Clock::now();
    Common::Error result = generation.client->GetConfiguration(pools);
    const auto stop = Clock::now();
    if (result.Failed()) {
        throw std::runtime_error("api " + std::string(1, generation.api) + ": " +
                                 result.Describe());
    }
    generation.objects = CountObjects(pools);
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

// CPU time a process has used so far, in milliseconds, from /proc/PID/stat.
double CpuMilliseconds(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (file == nullptr) {
        return 0;
    }
    char text[1024] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // The fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const char* rest = std::strrchr(text, ')');
    if (length == 0 || rest == nullptr) {
        return 0;
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2) {
        return 0;
    }
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ClientCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1000.0 +
               static_cast<double>(time.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A client remembers the generation it found, and asks 1.x first, then the newest: starting
// the newer simulators first, each with its client, settles every client on its own.
void Start(Generation& generation, const char* program, const std::string& bus,
           const std::string& populate) {
    generation.simulator = std::make_unique<TestSupport::ChildProcess>(
        TestSupport::Launch{.argv = {program, "--address", bus, "--api",
                                     std::string(1, generation.api), "--populate", populate}});
    if (!generation.simulator->WaitForLine(TestSupport::Stream::Out, "ready",
                                           std::chrono::seconds(120))) {
        throw std::runtime_error("the simulator did not start");
    }
    Common::Error created = DuravOd::StratisClient::Create(generation.client);
    if (created.Failed()) {
        throw std::runtime_error(created.Describe());
    }
    std::string version;
    if (Common::Error asked = generation.client->GetDaemonVersion(version); asked.Failed()) {
        throw std::runtime_error(asked.Describe());
    }
    if (version.empty() || version[0] != generation.api) {
        throw std::runtime_error("a client settled on daemon " + version);
    }
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s SIMULATOR [POOLS:FILESYSTEMS:BLOCKDEVS] [ROUNDS] [GENERATIONS]\n",
                     argv[0]);
        return 2;
    }
    const std::string populate = argc > 2 ? argv[2] : "100:96:4";
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
    const std::string wanted = argc > 4 ? argv[4] : "123";

    TestSupport::PrivateBus bus;
    bus.Start();
    std::vector<Generation> generations;
    for (char api : wanted) {
        generations.emplace_back();
        generations.back().api = api;
    }
    std::vector<Generation*> startOrder;
    for (Generation& generation : generations) {
        startOrder.push_back(&generation);
    }
    std::sort(startOrder.begin(), startOrder.end(), [](Generation* a, Generation* b) {
        auto rank = [](char api) { return api == '1' ? 3 : api == '3' ? 2 : 1; };
        return rank(a->api) < rank(b->api);
    });
    for (Generation* generation : startOrder) {
        Start(*generation, argv[1], bus.Address(), populate);
    }
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* raw = dbus_connection_open_private(bus.Address().c_str(), &error);
    if (raw == nullptr || !dbus_bus_register(raw, &error)) {
        throw std::runtime_error("no raw connection to the bus");
    }
    for (Generation& generation : generations) {
        TimeQuery(generation);
        TimeRawCall(raw, generation.api, generation.replyBytes);
    }
    for (int round = 0; round < rounds; ++round) {
        for (Generation& generation : generations) {
            generation.milliseconds.push_back(TimeQuery(generation));
            generation.rawMilliseconds.push_back(
                TimeRawCall(raw, generation.api, generation.replyBytes));
        }
    }
    dbus_connection_close(raw);
    dbus_connection_unref(raw);
    // CPU per query, in a pass of its own for each generation: the client's (this process, the
    // clock included), the bus's and the daemon's.
    for (Generation& generation : generations) {
        const double client = ClientCpuMilliseconds();
        const double busCpu = CpuMilliseconds(bus.Pid());
        const double daemon = CpuMilliseconds(generation.simulator->Pid());
        for (int round = 0; round < rounds; ++round) {
            TimeQuery(generation);
        }
        generation.cpu.client = (ClientCpuMilliseconds() - client) / rounds;
        generation.cpu.bus = (CpuMilliseconds(bus.Pid()) - busCpu) / rounds;
        generation.cpu.daemon = (CpuMilliseconds(generation.simulator->Pid()) - daemon) / rounds;
    }
    const double reference = Median(generations.front().milliseconds);
    const double rawReference = Median(generations.front().rawMilliseconds);
    const char first = generations.front().api;
    std::printf("populate %s, %d rounds\n", populate.c_str(), rounds);
    std::printf(
        "| API | objects | reply | GetConfiguration median | min | ratio to %c.x "
        "| bare GetManagedObjects median | ratio to %c.x |\n"
        "|---|---|---|---|---|---|---|---|\n",
        first, first);
    for (Generation& generation : generations) {
        const double median = Median(generation.milliseconds);
        const double rawMedian = Median(generation.rawMilliseconds);
        const double least =
            *std::min_element(generation.milliseconds.begin(), generation.milliseconds.end());
        std::printf("| %c.x | %zu | %.1f MiB | %.1f ms | %.1f ms | %.2f | %.1f ms | %.2f |\n",
                    generation.api, generation.objects,
                    static_cast<double>(generation.replyBytes) / (1024.0 * 1024.0), median, least,
                    median / reference, rawMedian, rawMedian / rawReference);
    }
    std::printf("\n| API | CPU per query: client | bus | daemon |\n|---|---|---|---|\n");
    for (Generation& generation : generations) {
        std::printf("| %c.x | %.1f ms | %.1f ms | %.1f ms |\n", generation.api,
                    generation.cpu.client, generation.cpu.bus, generation.cpu.daemon);
    }
    for (Generation& generation : generations) {
        generation.client.reset();
        generation.simulator->Stop();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "%s\n", problem.what());
        return 1;
    }
}
