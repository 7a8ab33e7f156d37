// SPDX-License-Identifier: MIT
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

constexpr const char Description[] =
    "Simulates the Stratis daemon's D-Bus API on the system bus or on the bus given with "
    "--address: 1.x (org.storage.stratis1, as 1.0.6 serves it), 2.x (org.storage.stratis2, as "
    "2.4.4) or 3.x (org.storage.stratis3, as 3.8.6). Every device path names a simulated device "
    "of 1 GiB unless --device or --devices gives its size.";

constexpr const char PopulateHelp[] =
    "Start with POOLS pools, each with BLOCKDEVS data devices and FILESYSTEMS filesystems: pool "
    "i is \"pool<i>\" on \"/dev/sim/pool<i>-disk<j>\" with filesystems \"fs<k>\", created pool "
    "after pool as a client would (the pool, its devices, then its filesystems)";

void LoadDeviceFile(const std::string& path, DeviceCatalog& devices) {
    std::ifstream input(path);
    if (!input) {
        throw CLI::ValidationError("--devices", "cannot read " + path);
    }
    try {
        LoadDeviceList(input, devices);
    } catch (const std::invalid_argument& error) {
        throw CLI::ValidationError("--devices", path + ": " + error.what());
    }
}

void ApplyDeviceOptions(const std::vector<std::string>& files,
                        const std::vector<std::string>& assignments,
                        const std::vector<std::string>& failures, DeviceCatalog& devices) {
    for (const std::string& file : files) {
        LoadDeviceFile(file, devices);
    }
    for (const std::string& assignment : assignments) {
        try {
            AddDeviceAssignment(assignment, devices);
        } catch (const std::invalid_argument& error) {
            throw CLI::ValidationError("--device", error.what());
        }
    }
    for (const std::string& failure : failures) {
        try {
            AddFailureAssignment(failure, devices);
        } catch (const std::invalid_argument& error) {
            throw CLI::ValidationError("--fail-device", error.what());
        }
    }
}

PopulateSpec PopulateFrom(const std::string& text, std::uint64_t maximumObjects) {
    try {
        return ParsePopulateSpec(text, maximumObjects);
    } catch (const std::invalid_argument& error) {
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
    CLI::App app(Description, "poolbridge-sim");
    app.set_version_flag(
        "--version",
        fmt::format("poolbridge-sim {} (Stratis D-Bus APIs {}, {} and {})", POOLBRIDGE_SIM_VERSION,
                    NamesOf(ApiGeneration::V1).version, NamesOf(ApiGeneration::V2).version,
                    NamesOf(ApiGeneration::V3).version));
    SimOptions options;
    std::string populate;
    std::vector<std::string> deviceFiles;
    std::vector<std::string> deviceAssignments;
    std::vector<std::string> failedDevices;
    int api = 1;
    std::uint64_t maximumObjects = 0;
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
    app.add_option("--api", api,
                   "The generation of the daemon's API to serve: 1 (org.storage.stratis1, the "
                   "default), 2 (org.storage.stratis2) or 3 (org.storage.stratis3)")
        ->type_name("1|2|3")
        ->check(CLI::IsMember({1, 2, 3}));
    app.add_option("--populate", populate, PopulateHelp)->type_name("POOLS:FILESYSTEMS:BLOCKDEVS");
    auto* maximumObjectsOption =
        app.add_option("--max-objects", maximumObjects,
                       fmt::format("The most objects --populate may make; by default what one "
                                   "GetManagedObjects reply carries on a system bus: {}, {} or {} "
                                   "for API 1, 2 or 3. Raise it only with a bus that takes bigger "
                                   "messages",
                                   MaximumPopulatedObjects(ApiGeneration::V1),
                                   MaximumPopulatedObjects(ApiGeneration::V2),
                                   MaximumPopulatedObjects(ApiGeneration::V3)))
            ->type_name("N");
    app.add_option("--delay-ms", delayMs, "Hold every incoming call this long before handling it")
        ->type_name("MS")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{3600000}));
    app.add_option("--device", deviceAssignments,
                   "Size of one simulated device, for example /dev/vdb=512MiB, and a foreign "
                   "signature on it that the daemon refuses like a device in use, for example "
                   "/dev/vdc=1GiB,signature=xfs (repeatable)")
        ->type_name("PATH=SIZE[,signature=TEXT]");
    app.add_option("--devices", deviceFiles,
                   "File of \"PATH SIZE\" or \"PATH SIZE signature=TEXT\" lines giving device "
                   "sizes and signatures ('#' starts a comment)")
        ->type_name("FILE");
    app.add_option("--fail-device", failedDevices,
                   "A device that is Missing or Bad once it is in a pool (repeatable); "
                   "org.poolbridge.Simulator.SetBlockDevState on the manager object changes "
                   "a device's state while the simulator runs")
        ->type_name("PATH=missing|bad");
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
        options.api = static_cast<ApiGeneration>(api);
        if (!populate.empty()) {
            options.populate = PopulateFrom(populate, maximumObjectsOption->count() > 0
                                                          ? maximumObjects
                                                          : MaximumPopulatedObjects(options.api));
        }
        if (seedOption->count() > 0) {
            options.seed = seed;
        }
        options.delay = std::chrono::milliseconds(delayMs);
        ApplyDeviceOptions(deviceFiles, deviceAssignments, failedDevices, options.devices);
    } catch (const CLI::ParseError& error) {
        return {std::nullopt, app.exit(error)};
    }
    return {std::move(options), 0};
}

}  // namespace PoolbridgeSim
