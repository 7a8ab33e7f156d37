// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "poolbridge/StratisDetails.h"

namespace PoolbridgeCli {

using Pool = DuravOd::StratisPoolDetails;
using Filesystem = DuravOd::StratisVolumeDetails;
using Blockdev = DuravOd::StratisBlockDevDetails;

// The order in which lists are shown: pools by name; filesystems by pool, then name; block
// devices by pool, tier (data first), then device; object paths break ties so that the order never
// depends on the reply's.
struct FilesystemEntry {
    const Pool* pool;
    const Filesystem* filesystem;
};

struct BlockdevEntry {
    const Pool* pool;
    const Blockdev* blockdev;
};

std::vector<const Pool*> PoolsInOrder(const std::vector<Pool>& pools);
std::vector<FilesystemEntry> FilesystemsInOrder(const std::vector<const Pool*>& pools);
std::vector<BlockdevEntry> BlockdevsInOrder(const std::vector<const Pool*>& pools);

// The pool's name, or "(missing)" for a placeholder pool that only its members named.
std::string PoolLabel(const Pool& pool);

// "data" for tier 0, "cache" for tier 1, "unknown" for any other tier.
const char* TierName(uint16_t tier);

}  // namespace PoolbridgeCli
