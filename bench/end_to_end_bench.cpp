// SPDX-License-Identifier: MIT
// End to end through the benchmark's own dbus-daemon: the library's GetConfiguration and
// GetDaemonVersion against raw libdbus, sdbus-c++ and GDBus calls of the same methods, served
// by poolbridge-sim (or, past the simulator's sizes, by a peer that sends the benchmark's own
// reply). Prints a table per workload, with dbus-daemon's and the server's CPU time per call.
//
//   end_to_end_bench [--pools=N | --canned-pools=N] [--api=N] [--round-trip] [--memory]
//                    [--smoke] [benchmark flags]
//   end_to_end_bench --peak-rss [--pools=N | --canned-pools=N]
//   end_to_end_bench --compare-api=1,2,3 [--pools=N] [--rounds=N] [--calls=N]
//   end_to_end_bench --profile=configuration|version:CLIENT:CALLS [--pools=N]
//
// --profile makes CALLS calls of one client outside Google Benchmark, for strace -c, perf or
// callgrind (run with --instr-atstart=no: only the calls are instrumented).
//
// Sizes are pools of 90 filesystems and 10 block devices (101 objects a pool).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchBus.h"
#include "CannedReplyServer.h"
#include "CountingAllocator.h"
#include "ManagedObjectsReply.h"
#include "PeerClients.h"
#include "RecordChecksum.h"
#include "ResultTable.h"
#include "poolbridge/StratisClient.h"

namespace {

using DuravOd::StratisPool;

constexpr int FilesystemsPerPool = 90;
constexpr int BlockDevsPerPool = 10;

struct Options {
    int pools = 10;
    bool canned = false;
    int api = 0;
    bool roundTrip = false;
    bool memory = false;
    bool peakRss = false;
    std::string profile;
    std::vector<int> compareApis;
    int rounds = 5;
    long callsPerRound = 0;
};

int Objects(const Options& options) {
    return options.pools * (1 + FilesystemsPerPool + BlockDevsPerPool);
}

// The daemon's side: the simulator, prefilled, or the canned reply server.
class Daemon {
  public:
    Daemon(const Bench::BenchBus& bus, const Options& options) {
        if (options.canned) {
            DuravOd::Impl::MessagePtr reply = Bench::BuildManagedObjectsReply(
                {options.pools, FilesystemsPerPool, BlockDevsPerPool});
            canned_ = std::make_unique<Bench::CannedReplyServer>(
                bus.Address(), "org.storage.stratis1", reply.get());
            reply.reset();
            malloc_trim(0);
            return;
        }
        std::vector<std::string> arguments{"--populate=" + std::to_string(options.pools) + ":" +
                                           std::to_string(FilesystemsPerPool) + ":" +
                                           std::to_string(BlockDevsPerPool)};
        arguments.push_back("--max-objects=" + std::to_string(std::max(Objects(options), 1)));
        if (options.api != 0) {
            arguments.push_back("--api=" + std::to_string(options.api));
        }
        simulator_ = std::make_unique<Bench::ReadyChild>(Bench::SimulatorCommand(bus, arguments));
    }

    pid_t Pid() const { return canned_ ? canned_->Pid() : simulator_->Pid(); }
    const char* Name() const { return canned_ ? "canned reply server" : "poolbridge-sim"; }

  private:
    std::unique_ptr<Bench::ReadyChild> simulator_;
    std::unique_ptr<Bench::CannedReplyServer> canned_;
};

[[noreturn]] void Fail(const Common::Error& error) {
    throw std::runtime_error("the library failed: " + error.Describe());
}

// The four ways to ask, each with the same two calls.
struct ClientNames {
    const char* name;
    const char* label;
    const char* versionLabel;
};

// In the order of Clients::List().
constexpr ClientNames Names[] = {
    {"library", "library GetConfiguration", "library GetDaemonVersion"},
    {"libdbus", "raw libdbus call + bare walk with copies", "raw libdbus Properties.Get"},
    {"libdbus_template", "raw libdbus, call copied from a template + walk",
     "raw libdbus Properties.Get copied from a template"},
    {"sdbus", "sdbus-c++ callMethod + generic decode", "sdbus-c++ getProperty"},
    {"gdbus", "GDBus call_sync + GVariant walk", "GDBus call_sync Properties.Get"},
};

struct Client : ClientNames {
    std::function<void(std::vector<StratisPool>&)> configuration;
    std::function<void(std::string&)> version;
};

class Clients {
  public:
    Clients() {
        if (auto error = DuravOd::StratisClient::Create(library_); error.Failed()) {
            Fail(error);
        }
        list_ = {
            {Names[0],
             [this](std::vector<StratisPool>& pools) {
                 if (auto error = library_->GetConfiguration(pools); error.Failed()) {
                     Fail(error);
                 }
             },
             [this](std::string& version) {
                 if (auto error = library_->GetDaemonVersion(version); error.Failed()) {
                     Fail(error);
                 }
             }},
            {Names[1], [this](std::vector<StratisPool>& pools) { raw_.GetConfiguration(pools); },
             [this](std::string& version) { raw_.GetVersion(version); }},
            {Names[2],
             [this](std::vector<StratisPool>& pools) { raw_.GetConfigurationFromTemplate(pools); },
             [this](std::string& version) { raw_.GetVersionFromTemplate(version); }},
            {Names[3], [this](std::vector<StratisPool>& pools) { sdbus_.GetConfiguration(pools); },
             [this](std::string& version) { sdbus_.GetVersion(version); }},
            {Names[4], [this](std::vector<StratisPool>& pools) { gdbus_.GetConfiguration(pools); },
             [this](std::string& version) { gdbus_.GetVersion(version); }},
        };
    }

    const std::vector<Client>& List() const { return list_; }
    DuravOd::StratisClient& Library() { return *library_; }
    Bench::RawLibdbusClient& Raw() { return raw_; }

  private:
    std::shared_ptr<DuravOd::StratisClient> library_;
    Bench::RawLibdbusClient raw_;
    Bench::SdbusClient sdbus_;
    Bench::GDBusClient gdbus_;
    std::vector<Client> list_;
};

void CheckClientsAgree(const Clients& clients, bool roundTrip) {
    uint64_t expected = 0;
    std::string expectedVersion;
    for (const Client& client : clients.List()) {
        std::vector<StratisPool> pools;
        client.configuration(pools);
        uint64_t sum = Bench::RecordsChecksum(pools);
        std::string version;
        if (roundTrip) {
            client.version(version);
        }
        if (&client == &clients.List().front()) {
            expected = sum;
            expectedVersion = version;
        } else if (sum != expected || version != expectedVersion) {
            throw std::runtime_error(std::string(client.name) +
                                     " read another configuration or version than the library");
        }
    }
    std::printf("Checksum over every field, the same for all clients: %016llx%s%s\n\n",
                static_cast<unsigned long long>(expected), roundTrip ? "; version " : "",
                expectedVersion.c_str());
}

// CPU time the bus and the server used during a benchmark's runs, and the calls made.
struct PeerTime {
    double bus = 0;
    double server = 0;
    double calls = 0;
};

std::map<std::string, PeerTime> peerTimes;

void Register(const std::string& name, std::function<void()> call, pid_t bus, pid_t server) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [name, call, bus, server](benchmark::State& state) {
                                     double busBefore = Bench::CpuSeconds(bus);
                                     double serverBefore = Bench::CpuSeconds(server);
                                     for (auto _ : state) {
                                         call();
                                     }
                                     PeerTime& time = peerTimes[name];
                                     time.bus += Bench::CpuSeconds(bus) - busBefore;
                                     time.server += Bench::CpuSeconds(server) - serverBefore;
                                     time.calls += static_cast<double>(state.iterations());
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

void PrintCallTable(const Bench::RepetitionCollector& collector, const Clients& clients,
                    const std::string& workload, const char* baseline, bool perSecond,
                    const char* serverName) {
    auto median = [&](const char* name) {
        return collector.WallSeconds(workload + "/" + name).median;
    };
    std::vector<std::string> header{
        "Client", perSecond ? "µs/call: median (range)" : "ms/call: median (range)"};
    if (perSecond) {
        header.push_back("calls/s");
    }
    header.insert(header.end(), {std::string("× ") + baseline, "× library", "dbus-daemon CPU/call",
                                 "dbus-daemon share", std::string(serverName) + " CPU/call"});
    Bench::Table table(header);
    double scale = perSecond ? 1e6 : 1e3;
    const char* unit = perSecond ? " µs" : " ms";
    for (const Client& client : clients.List()) {
        Bench::Spread wall = collector.WallSeconds(workload + "/" + client.name);
        const PeerTime& peer = peerTimes[workload + "/" + client.name];
        double busPerCall = peer.calls > 0 ? peer.bus / peer.calls : 0;
        double serverPerCall = peer.calls > 0 ? peer.server / peer.calls : 0;
        std::vector<std::string> row{perSecond ? client.versionLabel : client.label,
                                     Bench::WithRange(wall, scale, perSecond ? 1 : 2)};
        if (perSecond) {
            row.push_back(Bench::Count(wall.median > 0 ? 1 / wall.median : 0));
        }
        row.insert(row.end(),
                   {Bench::Ratio(wall.median, median("libdbus")),
                    Bench::Ratio(wall.median, median("library")),
                    Bench::Fixed(busPerCall * scale, 2) + unit,
                    Bench::Fixed(wall.median > 0 ? 100 * busPerCall / wall.median : 0, 0) + " %",
                    Bench::Fixed(serverPerCall * scale, 2) + unit});
        table.Row(row);
    }
    table.Print(stdout);
}

// Heap use of one GetConfiguration into an empty list: what the list keeps, and what the
// call needed on the way (reply included).
void PrintMemoryTable(Clients& clients, int objects) {
    size_t replyBytes = clients.Raw().ReplyBytes();
    std::vector<StratisPool> warm;
    clients.Library().GetConfiguration(warm);
    warm.clear();
    warm.shrink_to_fit();
    Bench::HeapCounts counts;
    {
        std::vector<StratisPool> pools;
        Bench::CountingScope scope;
        if (auto error = clients.Library().GetConfiguration(pools); error.Failed()) {
            Fail(error);
        }
        counts = scope.Counts();
    }
    double perObject = objects;
    Bench::Table table({"Objects", "reply bytes", "bytes/object left in the list",
                        "allocations/object left", "allocations/object made",
                        "peak heap bytes/object", "peak heap / reply size"});
    table.Row(
        {Bench::Count(objects), Bench::Count(static_cast<double>(replyBytes)),
         Bench::Fixed(counts.liveBytes / perObject, 0),
         Bench::Fixed((static_cast<double>(counts.allocations) - counts.frees) / perObject, 2),
         Bench::Fixed(counts.allocations / perObject, 2),
         Bench::Fixed(counts.peakBytes / perObject, 0),
         Bench::Ratio(static_cast<double>(counts.peakBytes), static_cast<double>(replyBytes))});
    table.Print(stdout);
}

struct ResidentRise {
    long before = 0;
    long peak = 0;
    long replyBytes = 0;
};

// One GetConfiguration of client `index`, in a process of its own so that no memory an earlier
// call left with malloc hides the rise. Reports through `out`.
[[noreturn]] void MeasureRiseInChild(const Options& options, size_t index, int out) {
    ResidentRise rise;
    {
        Bench::BenchBus bus;
        Daemon daemon(bus, options);
        Clients clients;
        const Client& client = clients.List().at(index);
        std::ofstream("/proc/self/clear_refs") << "5";
        rise.before = Bench::ResidentBytes("VmRSS");
        {
            std::vector<StratisPool> pools;
            client.configuration(pools);
            rise.peak = Bench::ResidentBytes("VmHWM");
        }
        rise.replyBytes = static_cast<long>(clients.Raw().ReplyBytes());
    }
    bool sent = write(out, &rise, sizeof rise) == static_cast<ssize_t>(sizeof rise);
    _exit(sent ? 0 : 1);
}

ResidentRise MeasureRise(const Options& options, size_t index) {
    int ends[2];
    if (pipe(ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        try {
            MeasureRiseInChild(options, index, ends[1]);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "end_to_end_bench: %s\n", failure.what());
            _exit(1);
        }
    }
    close(ends[1]);
    ResidentRise rise;
    bool read =
        child > 0 && ::read(ends[0], &rise, sizeof rise) == static_cast<ssize_t>(sizeof rise);
    close(ends[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    if (!read || status != 0) {
        throw std::runtime_error("measuring the resident set failed");
    }
    return rise;
}

// How far one GetConfiguration raises the resident set above where it stood, against the
// reply's size, for each client in a fresh process. Forks before any thread starts.
int PeakRss(const Options& options) {
    Bench::Table table({"Client", "Objects", "reply bytes", "resident before", "peak resident",
                        "peak rise", "rise / reply size"});
    for (size_t index = 0; index < std::size(Names); ++index) {
        ResidentRise rise = MeasureRise(options, index);
        table.Row({Names[index].label, Bench::Count(Objects(options)),
                   Bench::Count(static_cast<double>(rise.replyBytes)),
                   Bench::Count(static_cast<double>(rise.before)),
                   Bench::Count(static_cast<double>(rise.peak)),
                   Bench::Count(static_cast<double>(rise.peak - rise.before)),
                   Bench::Ratio(static_cast<double>(rise.peak - rise.before),
                                static_cast<double>(rise.replyBytes))});
    }
    std::printf("Peak resident set of one GetConfiguration, %s objects from %s:\n\n",
                Bench::Count(Objects(options)).c_str(),
                options.canned ? "the canned reply server" : "poolbridge-sim");
    table.Print(stdout);
    return 0;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What a generation's child reports after a round of calls.
struct RoundResult {
    double wallSeconds = 0;
    double rawSeconds = 0;
    double busSeconds = 0;
    double simSeconds = 0;
    double clientSeconds = 0;
    long calls = 0;
    long replyBytes = 0;
    long pools = 0;
    long members = 0;
};

// A process with its own bus, a simulator of one generation and a library client, which makes
// as many GetConfiguration calls as the parent asks for, round after round.
class GenerationChild {
  public:
    GenerationChild(Options options, int api) : api_(api) {
        int commands[2];
        int results[2];
        if (pipe(commands) != 0 || pipe(results) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            close(commands[1]);
            close(results[0]);
            options.api = api;
            try {
                Serve(options, commands[0], results[1]);
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "end_to_end_bench: API %d: %s\n", api, failure.what());
            }
            _exit(1);
        }
        close(commands[0]);
        close(results[1]);
        commands_ = commands[1];
        results_ = results[0];
    }
    ~GenerationChild() {
        long stop = 0;
        (void)!write(commands_, &stop, sizeof stop);
        close(commands_);
        close(results_);
        waitpid(pid_, nullptr, 0);
    }
    GenerationChild(const GenerationChild&) = delete;
    GenerationChild& operator=(const GenerationChild&) = delete;

    int Api() const { return api_; }

    RoundResult Round(long calls) {
        RoundResult result;
        if (write(commands_, &calls, sizeof calls) != static_cast<ssize_t>(sizeof calls) ||
            read(results_, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
            throw std::runtime_error("the child for API " + std::to_string(api_) + " failed");
        }
        return result;
    }

  private:
    [[noreturn]] static void Serve(const Options& options, int commands, int results) {
        Bench::BenchBus bus;
        Daemon daemon(bus, options);
        std::shared_ptr<DuravOd::StratisClient> client;
        if (auto error = DuravOd::StratisClient::Create(client); error.Failed()) {
            Fail(error);
        }
        std::vector<StratisPool> pools;
        auto call = [&] {
            if (auto error = client->GetConfiguration(pools); error.Failed()) {
                Fail(error);
            }
        };
        call();
        std::string generation = std::to_string(options.api == 0 ? 1 : options.api);
        Bench::ManagedObjectsCaller raw("org.storage.stratis" + generation,
                                        "/org/storage/stratis" + generation);
        long replyBytes = static_cast<long>(raw.Call(true));
        long calls = 0;
        while (read(commands, &calls, sizeof calls) == static_cast<ssize_t>(sizeof calls) &&
               calls > 0) {
            RoundResult result;
            double busBefore = Bench::CpuSeconds(bus.Pid());
            double simBefore = Bench::CpuSeconds(daemon.Pid());
            double clientBefore = ProcessCpuSeconds();
            auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i) {
                call();
            }
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            result.wallSeconds = elapsed.count();
            result.clientSeconds = ProcessCpuSeconds() - clientBefore;
            result.busSeconds = Bench::CpuSeconds(bus.Pid()) - busBefore;
            result.simSeconds = Bench::CpuSeconds(daemon.Pid()) - simBefore;
            result.replyBytes = replyBytes;
            // As many bare calls, after the figures above.
            start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i) {
                raw.Call();
            }
            result.rawSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.calls = calls;
            result.pools = static_cast<long>(pools.size());
            for (const StratisPool& pool : pools) {
                result.members += static_cast<long>(pool.BlockDevs.size() + pool.Volumes.size());
            }
            if (write(results, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
                break;
            }
        }
        _exit(0);
    }

    int api_;
    pid_t pid_ = -1;
    int commands_ = -1;
    int results_ = -1;
};

// The library's GetConfiguration against each generation, one process each, the rounds
// interleaved: every round asks each generation in turn, in an order that rotates.
int CompareGenerations(const Options& options) {
    std::vector<std::unique_ptr<GenerationChild>> children;
    for (int api : options.compareApis) {
        children.push_back(std::make_unique<GenerationChild>(options, api));
    }
    // Unless told, enough calls for about a second a round.
    long calls = options.callsPerRound > 0 ? options.callsPerRound
                                           : std::max(1L, 20000L / std::max(Objects(options), 1));
    std::vector<std::vector<double>> perCall(children.size());
    std::vector<std::vector<double>> rawPerCall(children.size());
    std::vector<RoundResult> totals(children.size());
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t turn = 0; turn < children.size(); ++turn) {
            size_t index = (turn + static_cast<size_t>(round)) % children.size();
            RoundResult result = children[index]->Round(calls);
            perCall[index].push_back(result.wallSeconds / static_cast<double>(result.calls));
            rawPerCall[index].push_back(result.rawSeconds / static_cast<double>(result.calls));
            totals[index].busSeconds += result.busSeconds;
            totals[index].simSeconds += result.simSeconds;
            totals[index].clientSeconds += result.clientSeconds;
            totals[index].replyBytes = result.replyBytes;
            totals[index].calls += result.calls;
            totals[index].pools = result.pools;
            totals[index].members = result.members;
        }
    }
    std::printf(
        "Library GetConfiguration, %s objects from poolbridge-sim of each API generation "
        "(%d rounds of %ld calls, interleaved):\n\n",
        Bench::Count(Objects(options)).c_str(), options.rounds, calls);
    Bench::Table table({"API", "ms/call: median (range)", "× API 1",
                        "bare libdbus GetManagedObjects, ms/call", "library × bare call",
                        "pools + members read", "reply bytes", "client CPU/call",
                        "dbus-daemon CPU/call", "poolbridge-sim CPU/call"});
    double first = Bench::SpreadOf(perCall.front()).median;
    for (size_t index = 0; index < children.size(); ++index) {
        Bench::Spread spread = Bench::SpreadOf(perCall[index]);
        double callsMade = static_cast<double>(totals[index].calls);
        Bench::Spread raw = Bench::SpreadOf(rawPerCall[index]);
        table.Row({std::to_string(children[index]->Api()) + ".x", Bench::WithRange(spread, 1e3, 2),
                   Bench::Ratio(spread.median, first), Bench::WithRange(raw, 1e3, 2),
                   Bench::Ratio(spread.median, raw.median),
                   Bench::Count(static_cast<double>(totals[index].pools + totals[index].members)),
                   Bench::Count(static_cast<double>(totals[index].replyBytes)),
                   Bench::Fixed(totals[index].clientSeconds / callsMade * 1e3, 2) + " ms",
                   Bench::Fixed(totals[index].busSeconds / callsMade * 1e3, 2) + " ms",
                   Bench::Fixed(totals[index].simSeconds / callsMade * 1e3, 2) + " ms"});
    }
    table.Print(stdout);
    return 0;
}

// CALLS calls of one client, timed, and instrumented when run under callgrind.
int Profile(const Options& options) {
    std::string workload = options.profile.substr(0, options.profile.find(':'));
    std::string rest = options.profile.substr(workload.size() + 1);
    std::string name = rest.substr(0, rest.find(':'));
    long calls = std::stol(rest.substr(name.size() + 1));
    Bench::BenchBus bus;
    Daemon daemon(bus, options);
    Clients clients;
    for (const Client& client : clients.List()) {
        if (name != client.name) {
            continue;
        }
        std::vector<StratisPool> pools;
        std::string version;
        auto call = [&] {
            if (workload == "version") {
                client.version(version);
            } else {
                client.configuration(pools);
            }
        };
        call();
        auto start = std::chrono::steady_clock::now();
        CALLGRIND_START_INSTRUMENTATION;
        for (long i = 0; i < calls; ++i) {
            call();
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%s %s: %ld calls, %.1f µs/call, peak resident %ld bytes\n", workload.c_str(),
                    client.name, calls,
                    calls > 0 ? elapsed.count() * 1e6 / static_cast<double>(calls) : 0.0,
                    Bench::ResidentBytes("VmHWM"));
        return 0;
    }
    throw std::runtime_error("no client " + name);
}

Options ParseOptions(int& argc, char** argv) {
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto number = [&](const char* flag) -> std::optional<int> {
            std::string prefix = std::string(flag) + "=";
            if (argument.rfind(prefix, 0) == 0) {
                return std::stoi(argument.substr(prefix.size()));
            }
            return std::nullopt;
        };
        if (argument == "--smoke") {
            options.pools = 1;
            options.roundTrip = options.memory = true;
        } else if (argument == "--round-trip") {
            options.roundTrip = true;
        } else if (argument == "--memory") {
            options.memory = true;
        } else if (argument == "--peak-rss") {
            options.peakRss = true;
        } else if (argument.rfind("--compare-api=", 0) == 0) {
            std::string list = argument.substr(std::strlen("--compare-api="));
            for (size_t at = 0; at < list.size(); at = list.find(',', at) + 1) {
                options.compareApis.push_back(std::stoi(list.substr(at)));
                if (list.find(',', at) == std::string::npos) {
                    break;
                }
            }
        } else if (auto rounds = number("--rounds")) {
            options.rounds = *rounds;
        } else if (auto calls = number("--calls")) {
            options.callsPerRound = *calls;
        } else if (argument.rfind("--profile=", 0) == 0) {
            options.profile = argument.substr(std::strlen("--profile="));
        } else if (auto pools = number("--pools")) {
            options.pools = *pools;
        } else if (auto canned = number("--canned-pools")) {
            options.pools = *canned;
            options.canned = true;
        } else if (auto api = number("--api")) {
            options.api = *api;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}

}  // namespace

int main(int argc, char** argv) try {
    setenv("G_SLICE", "always-malloc", 1);
    Options options = ParseOptions(argc, argv);
    if (options.peakRss) {
        return PeakRss(options);
    }
    if (!options.profile.empty()) {
        return Profile(options);
    }
    if (!options.compareApis.empty()) {
        return CompareGenerations(options);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Bench::BenchBus bus;
    Daemon daemon(bus, options);
    Clients clients;
    CheckClientsAgree(clients, options.roundTrip);
    std::string size = std::to_string(Objects(options));
    for (const Client& client : clients.List()) {
        std::vector<StratisPool> pools;
        Register(
            std::string("configuration/") + client.name,
            [&client, pools]() mutable {
                client.configuration(pools);
                benchmark::DoNotOptimize(pools.data());
            },
            bus.Pid(), daemon.Pid());
        if (options.roundTrip) {
            Register(
                "version/" + std::string(client.name),
                [&client]() {
                    std::string version;
                    client.version(version);
                    benchmark::DoNotOptimize(version.data());
                },
                bus.Pid(), daemon.Pid());
        }
    }
    Bench::RepetitionCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::printf("GetConfiguration, %s objects from %s%s:\n\n",
                Bench::Count(Objects(options)).c_str(), daemon.Name(),
                options.api ? (" --api=" + std::to_string(options.api)).c_str() : "");
    PrintCallTable(collector, clients, "configuration", "raw libdbus + walk", false, daemon.Name());
    if (options.roundTrip) {
        std::printf("Round trip of the daemon's version property:\n\n");
        PrintCallTable(collector, clients, "version", "raw libdbus Get", true, daemon.Name());
    }
    if (options.memory) {
        std::printf("Heap of one GetConfiguration into an empty list:\n\n");
        PrintMemoryTable(clients, Objects(options));
    }
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "end_to_end_bench: %s\n", failure.what());
    return 1;
}
