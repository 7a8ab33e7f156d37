#include "CommandLine.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "StratisNames.h"

namespace PoolbridgeSim {
namespace {

constexpr const char kDescription[] =
    "Simulates the Stratis daemon's D-Bus API 1.x (org.storage.stratis1) on the system bus or "
    "on the bus given with --address. Every device path names a simulated device of 1 GiB "
    "unless --device or --devices gives its size.";

constexpr const char kPopulateHelp[] =
    "Start with POOLS pools, each with BLOCKDEVS data devices and FILESYSTEMS filesystems: pool "
    "i is \"pool<i>\" on \"/dev/sim/pool<i>-disk<j>\" with filesystems \"fs<k>\", created pool "
    "after pool as a client would (the pool, its devices, then its filesystems)";

void LoadDeviceFile(std::string const& path, DeviceCatalog& devices) {
    std::ifstream input(path);
    if (!input) {
        throw CLI::ValidationError("--devices", "cannot read " + path);
    }
    try {
        LoadDeviceList(input, devices);
    } catch (std::invalid_argument const& error) {
        throw CLI::ValidationError("--devices", path + ": " + error.what());
    }
}

void ApplyDeviceOptions(std::vector<std::string> const& files,
                        std::vector<std::string> const& assignments, DeviceCatalog& devices) {
    for (std::string const& file : files) {
        LoadDeviceFile(file, devices);
    }
    for (std::string const& assignment : assignments) {
        try {
            AddDeviceAssignment(assignment, devices);
        } catch (std::invalid_argument const& error) {
            throw CLI::ValidationError("--device", error.what());
        }
    }
}

PopulateSpec PopulateFrom(std::string const& text) {
    try {
        return ParsePopulateSpec(text);
    } catch (std::invalid_argument const& error) {
        throw CLI::ValidationError("--populate", error.what());
    }
}

void RequireOpenDescriptor(int fd) {
    if (fcntl(fd, F_GETFD) < 0) {
        throw CLI::ValidationError("--ready-fd", fmt::format("{} is not an open descriptor", fd));
    }
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CLI::App app(kDescription, "poolbridge-sim");
    app.set_version_flag("--version", fmt::format("poolbridge-sim {} (Stratis D-Bus API {})",
                                                  POOLBRIDGE_SIM_VERSION, kDaemonVersion));
    SimOptions options;
    std::string populate;
    std::vector<std::string> deviceFiles;
    std::vector<std::string> deviceAssignments;
    std::int64_t delayMs = 0;
    std::uint64_t seed = 0;
    int readyFd = -1;

    auto* address = app.add_option("--address",
                                   "Serve on this D-Bus address instead of the "
                                   "system bus (for example unix:path=/tmp/bus)");
    address->type_name("ADDRESS");
    app.add_option("--ready-fd", readyFd,
                   "Also write the line \"ready\" to this descriptor once the name is owned, then "
                   "close it (\"ready\" always goes to standard output)")
        ->type_name("FD")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--populate", populate, kPopulateHelp)->type_name("POOLS:FILESYSTEMS:BLOCKDEVS");
    app.add_option("--delay-ms", delayMs, "Hold every incoming call this long before handling it")
        ->type_name("MS")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{3600000}));
    app.add_option("--device", deviceAssignments,
                   "Size of one simulated device, for example /dev/vdb=512MiB (repeatable)")
        ->type_name("PATH=SIZE");
    app.add_option("--devices", deviceFiles,
                   "File of \"PATH SIZE\" lines giving device sizes ('#' starts a comment)")
        ->type_name("FILE");
    auto* seedOption =
        app.add_option("--seed", seed, "Seed of the UUIDs and of ConfigureSimulator's failures");
    app.add_flag("-v,--verbose", options.verbose, "Log every incoming call to standard error");

    try {
        app.parse(argc, argv);
        if (address->count() > 0) {
            options.address = address->as<std::string>();
        }
        if (readyFd >= 0) {
            RequireOpenDescriptor(readyFd);
            options.readyFd = readyFd;
        }
        if (!populate.empty()) {
            options.populate = PopulateFrom(populate);
        }
        if (seedOption->count() > 0) {
            options.seed = seed;
        }
        options.delay = std::chrono::milliseconds(delayMs);
        ApplyDeviceOptions(deviceFiles, deviceAssignments, options.devices);
    } catch (CLI::ParseError const& error) {
        return {std::nullopt, app.exit(error)};
    }
    return {std::move(options), 0};
}

}  // namespace PoolbridgeSim
