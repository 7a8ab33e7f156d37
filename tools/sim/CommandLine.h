// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "DeviceCatalog.h"
#include "Populate.h"
#include "StratisNames.h"

namespace PoolbridgeSim {

struct SimOptions {
    std::optional<std::string> address;
    std::optional<int> readyFd;
    std::optional<PopulateSpec> populate;
    std::chrono::milliseconds delay{0};
    DeviceCatalog devices;
    std::optional<std::uint64_t> seed;
    bool verbose = false;
    ApiGeneration api = ApiGeneration::V1;
};

// The options, or the exit status when the command line asks only for help or the version, or
// is wrong (the reason is printed).
struct CommandLine {
    std::optional<SimOptions> options;
    int exitStatus = 0;
};

CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace PoolbridgeSim
