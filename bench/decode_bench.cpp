// SPDX-License-Identifier: MIT
// In process, one reply per size: the library's walk against a bare libdbus walk, the bare
// walk with the same copies, sdbus-c++'s generic decode and GDBus's, all on the same bytes.
// Prints one table: ns, instructions and allocations per object, and the ratios.
//
//   decode_bench [--sizes=10,100,1000] [--instructions=FILE] [--smoke] [benchmark flags]
//   decode_bench --callgrind=DECODER:POOLS   (one decode to count under callgrind)
//
// Sizes are pools of 90 filesystems and 10 block devices each (101 objects a pool). The
// instructions file has lines "DECODER POOLS INSTRUCTIONS", as scripts/bench writes them.
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareLibdbusVisit.h"
#include "BareLibdbusWalk.h"
#include "BenchBus.h"
#include "CannedReplyServer.h"
#include "CountingAllocator.h"
#include "GDBusDecode.h"
#include "ManagedObjectsReply.h"
#include "RecordChecksum.h"
#include "ResultTable.h"
#include "SdbusDecode.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"

namespace {

using DuravOd::StratisPool;

constexpr int FilesystemsPerPool = 90;
constexpr int BlockDevsPerPool = 10;

// One reply in every form its decoders take: the libdbus message, its marshalled bytes for
// GDBus, and the same bytes received by sdbus-c++ through the benchmark's bus.
struct Reply {
    int pools = 0;
    int objects = 0;
    DuravOd::Impl::MessagePtr message;
    std::vector<unsigned char> blob;
    sdbus::MethodReply sdbusReply;
};

DBusMessageIter Arguments(const Reply& reply) {
    DBusMessageIter iterator;
    dbus_message_iter_init(reply.message.get(), &iterator);
    return iterator;
}

struct Decoder {
    const char* name;
    const char* label;
    std::function<void(Reply&, std::vector<StratisPool>&)> decode;
};

const std::vector<Decoder>& Decoders() {
    static const std::vector<Decoder> decoders{
        {"library", "library walk (ReadManagedObjects)",
         [](Reply& reply, std::vector<StratisPool>& pools) {
             if (DuravOd::Impl::ReadManagedObjects(Arguments(reply), pools).Failed()) {
                 throw std::runtime_error("the library's walk failed on a well-formed reply");
             }
         }},
        {"bare", "bare libdbus walk, no copies",
         [](Reply& reply, std::vector<StratisPool>&) {
             Bench::BareLibdbusVisit(Arguments(reply));
         }},
        {"bare_copies", "bare libdbus walk + copies",
         [](Reply& reply, std::vector<StratisPool>& pools) {
             Bench::BareLibdbusWalk(Arguments(reply), pools);
         }},
        {"sdbus", "sdbus-c++ generic map, then records",
         [](Reply& reply, std::vector<StratisPool>& pools) {
             Bench::SdbusDecode(reply.sdbusReply, pools);
         }},
        {"gdbus", "GDBus from blob + GVariant walk",
         [](Reply& reply, std::vector<StratisPool>& pools) {
             Bench::GDBusDecode(reply.blob, pools);
         }},
    };
    return decoders;
}

const Decoder& DecoderNamed(const std::string& name) {
    for (const Decoder& decoder : Decoders()) {
        if (name == decoder.name) {
            return decoder;
        }
    }
    throw std::runtime_error("no decoder " + name);
}

std::vector<unsigned char> Marshalled(DBusMessage* message) {
    // GDBus insists on the header fields a reply carries on the wire.
    DuravOd::Impl::MessagePtr wire(dbus_message_copy(message));
    dbus_message_set_serial(wire.get(), 2);
    dbus_message_set_reply_serial(wire.get(), 1);
    dbus_message_set_sender(wire.get(), ":1.1");
    char* bytes = nullptr;
    int length = 0;
    if (!dbus_message_marshal(wire.get(), &bytes, &length)) {
        throw std::bad_alloc();
    }
    std::vector<unsigned char> blob(bytes, bytes + length);
    dbus_free(bytes);
    return blob;
}

// The replies; with `forSdbus`, also the bus, one canned reply server per size, and
// sdbus-c++'s connection to them, through which sdbus-c++ receives each reply once.
class ReplySet {
  public:
    ReplySet(const std::vector<int>& sizes, bool forSdbus) {
        for (int pools : sizes) {
            auto reply = std::make_unique<Reply>();
            reply->pools = pools;
            Bench::ReplyShape shape{pools, FilesystemsPerPool, BlockDevsPerPool};
            reply->objects = shape.Objects();
            reply->message = Bench::BuildManagedObjectsReply(shape);
            reply->blob = Marshalled(reply->message.get());
            replies_.push_back(std::move(reply));
        }
        if (forSdbus) {
            ReceiveWithSdbus();
        }
    }

    std::vector<std::unique_ptr<Reply>>& Replies() { return replies_; }

  private:
    static std::string ServerName(int pools) {
        return "net.poolbridge.bench.Reply" + std::to_string(pools);
    }

    void ReceiveWithSdbus() {
        bus_ = std::make_unique<Bench::BenchBus>();
        for (auto& reply : replies_) {
            servers_.push_back(std::make_unique<Bench::CannedReplyServer>(
                bus_->Address(), ServerName(reply->pools).c_str(), reply->message.get()));
        }
        connection_ = sdbus::createSessionBusConnectionWithAddress(bus_->Address());
        for (auto& reply : replies_) {
            auto proxy =
                sdbus::createProxy(*connection_, ServerName(reply->pools), "/org/storage/stratis1");
            auto call =
                proxy->createMethodCall("org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
            reply->sdbusReply = proxy->callMethod(call);
        }
        // The servers' work is done; sdbus-c++ keeps its replies.
        servers_.clear();
    }

    // Destroyed in reverse: sdbus-c++'s replies need their connection.
    std::unique_ptr<Bench::BenchBus> bus_;
    std::vector<std::unique_ptr<Bench::CannedReplyServer>> servers_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::vector<std::unique_ptr<Reply>> replies_;
};

uint64_t ChecksumOf(const Decoder& decoder, Reply& reply) {
    if (std::strcmp(decoder.name, "bare") == 0) {
        return Bench::BareLibdbusVisitChecksum(Arguments(reply));
    }
    std::vector<StratisPool> pools;
    decoder.decode(reply, pools);
    return Bench::RecordsChecksum(pools);
}

// Every decoder must read the same records from the same reply, or the table compares
// different work.
void CheckDecodersAgree(std::vector<std::unique_ptr<Reply>>& replies) {
    for (auto& reply : replies) {
        uint64_t expected = ChecksumOf(Decoders().front(), *reply);
        for (const Decoder& decoder : Decoders()) {
            uint64_t sum = ChecksumOf(decoder, *reply);
            if (sum != expected) {
                throw std::runtime_error(std::string(decoder.name) +
                                         " read other records than "
                                         "the library at " +
                                         std::to_string(reply->objects) + " objects");
            }
        }
        std::printf("Checksum over every field at %s objects, the same for all decoders: %016llx\n",
                    Bench::Count(reply->objects).c_str(),
                    static_cast<unsigned long long>(expected));
    }
    std::printf("\n");
}

std::string BenchmarkName(const Decoder& decoder, const Reply& reply) {
    return std::string("decode/") + decoder.name + "/" + std::to_string(reply.objects);
}

// Allocations of one decode into a list already filled once, as a host refills its list.
double AllocationsPerObject(const Decoder& decoder, Reply& reply) {
    std::vector<StratisPool> pools;
    decoder.decode(reply, pools);
    Bench::CountingScope scope;
    decoder.decode(reply, pools);
    return static_cast<double>(scope.Counts().allocations) / reply.objects;
}

using Instructions = std::map<std::pair<std::string, int>, double>;

Instructions ReadInstructions(const std::string& path) {
    Instructions instructions;
    std::ifstream file(path);
    std::string decoder;
    int pools = 0;
    double count = 0;
    while (file >> decoder >> pools >> count) {
        instructions[{decoder, pools}] = count;
    }
    return instructions;
}

void PrintTable(const Bench::RepetitionCollector& collector,
                std::vector<std::unique_ptr<Reply>>& replies, const Instructions& instructions) {
    Bench::Table table({"Decoder", "Objects", "ns/object: median (range)", "× bare + copies",
                        "× library", "instructions/object", "× bare + copies", "× library",
                        "allocations/object"});
    for (auto& reply : replies) {
        double objects = reply->objects;
        auto seconds = [&](const char* name) {
            return collector.CpuSeconds(BenchmarkName(DecoderNamed(name), *reply)).median;
        };
        auto instructionsOf = [&](const char* name) {
            auto found = instructions.find({name, reply->pools});
            return found == instructions.end() ? 0.0 : found->second / objects;
        };
        for (const Decoder& decoder : Decoders()) {
            Bench::Spread time = collector.CpuSeconds(BenchmarkName(decoder, *reply));
            double own = instructionsOf(decoder.name);
            table.Row(
                {decoder.label, Bench::Count(objects), Bench::WithRange(time, 1e9 / objects, 0),
                 Bench::Ratio(time.median, seconds("bare_copies")),
                 Bench::Ratio(time.median, seconds("library")), own > 0 ? Bench::Count(own) : "–",
                 Bench::Ratio(own, instructionsOf("bare_copies")),
                 Bench::Ratio(own, instructionsOf("library")),
                 Bench::Fixed(AllocationsPerObject(decoder, *reply), 2)});
        }
    }
    table.Print(stdout);
}

// One decode counted under callgrind (--instr-atstart=no): everything before it, the warm-up
// decode included, runs without instrumentation.
int CountInstructions(const std::string& what) {
    auto colon = what.find(':');
    const Decoder& decoder = DecoderNamed(what.substr(0, colon));
    ReplySet set({std::stoi(what.substr(colon + 1))}, decoder.name == std::string("sdbus"));
    Reply& reply = *set.Replies().front();
    std::vector<StratisPool> pools;
    decoder.decode(reply, pools);
    CALLGRIND_START_INSTRUMENTATION;
    decoder.decode(reply, pools);
    CALLGRIND_STOP_INSTRUMENTATION;
    benchmark::DoNotOptimize(pools.data());
    return 0;
}

struct Options {
    std::vector<int> sizes{10, 100, 1000};
    std::string instructions;
    std::string callgrind;
};

// Takes this program's own flags out of argv, leaving Google Benchmark's.
Options ParseOptions(int& argc, char** argv) {
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&](const char* flag) -> std::optional<std::string> {
            std::string prefix = std::string(flag) + "=";
            if (argument.rfind(prefix, 0) == 0) {
                return argument.substr(prefix.size());
            }
            return std::nullopt;
        };
        if (argument == "--smoke") {
            options.sizes = {1};
        } else if (auto sizes = value("--sizes")) {
            options.sizes.clear();
            std::istringstream list(*sizes);
            std::string size;
            while (std::getline(list, size, ',')) {
                options.sizes.push_back(std::stoi(size));
            }
        } else if (auto file = value("--instructions")) {
            options.instructions = *file;
        } else if (auto target = value("--callgrind")) {
            options.callgrind = *target;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}

}  // namespace

int main(int argc, char** argv) try {
    // Every GLib allocation goes through malloc, so that the counting allocator sees it.
    setenv("G_SLICE", "always-malloc", 1);
    Options options = ParseOptions(argc, argv);
    if (!options.callgrind.empty()) {
        return CountInstructions(options.callgrind);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ReplySet set(options.sizes, true);
    CheckDecodersAgree(set.Replies());
    for (auto& reply : set.Replies()) {
        for (const Decoder& decoder : Decoders()) {
            Reply* target = reply.get();
            benchmark::RegisterBenchmark(BenchmarkName(decoder, *target).c_str(),
                                         [&decoder, target](benchmark::State& state) {
                                             std::vector<StratisPool> pools;
                                             for (auto _ : state) {
                                                 decoder.decode(*target, pools);
                                                 benchmark::DoNotOptimize(pools.data());
                                             }
                                         })
                ->Unit(benchmark::kMillisecond);
        }
    }
    Bench::RepetitionCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    PrintTable(
        collector, set.Replies(),
        options.instructions.empty() ? Instructions{} : ReadInstructions(options.instructions));
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "decode_bench: %s\n", failure.what());
    return 1;
}
