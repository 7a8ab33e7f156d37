// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "SimModel.h"

// A large starting configuration for benchmarks and demos, made through the model's own
// methods so that it is numbered as if a client had created it.
namespace PoolbridgeSim {

struct PopulateSpec {
    std::uint32_t pools = 0;
    std::uint32_t filesystemsPerPool = 0;
    std::uint32_t blockDevsPerPool = 0;
};

// "POOLS:FILESYSTEMS:BLOCKDEVS", each a decimal count; FILESYSTEMS and BLOCKDEVS are per pool.
// Throws std::invalid_argument for malformed text, no block devices for a pool, or more than
// `maximumObjects` objects in all.
PopulateSpec ParsePopulateSpec(std::string_view text, std::uint64_t maximumObjects);

// GetManagedObjects answers with every object in one message, and a system bus drops the
// connection of a peer that sends more than 32 MiB at once (dbus-daemon's max_message_size).
// A populated 1.x object takes at most about 500 bytes of that reply, so 60,000 objects stay
// under the limit with room to spare. The newer generations list more per object: at most
// about 1,400 bytes in 2.x (a block device with its five FetchProperties interfaces) and 4,700
// in 3.x (a pool with its nine revisions), so 20,000 and 6,000 objects.
inline constexpr std::uint64_t MaximumPopulated1xObjects = 60000;

inline constexpr std::uint64_t MaximumPopulatedObjects(ApiGeneration generation) {
    switch (generation) {
        case ApiGeneration::V1:
            break;
        case ApiGeneration::V2:
            return 20000;
        case ApiGeneration::V3:
            return 6000;
    }
    return MaximumPopulated1xObjects;
}

inline PopulateSpec ParsePopulateSpec(std::string_view text) {
    return ParsePopulateSpec(text, MaximumPopulated1xObjects);
}

// Pool i (from 1) is "pool<i>" with data devices "/dev/sim/pool<i>-disk<j>" and filesystems
// "fs<k>": CreatePool then CreateFilesystems once per filesystem, pool after pool; a pool's
// filesystem limit is raised first where it would stop that, as a client would. Throws
// std::runtime_error with the daemon's message if the model refuses a step.
void Populate(SimModel& model, const PopulateSpec& spec);

}  // namespace PoolbridgeSim
