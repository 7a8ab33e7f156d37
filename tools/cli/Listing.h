#pragma once

#include <string>
#include <vector>

#include "poolbridge/StratisConfig.h"

namespace PoolbridgeCli {

// The order in which lists are shown: pools by name; filesystems by pool, then name; block
// devices by pool, tier (data first), then device; object paths break ties so that the order never
// depends on the reply's.
struct FilesystemEntry {
    const DuravOd::StratisPool* pool;
    const DuravOd::StratisVolume* filesystem;
};

struct BlockdevEntry {
    const DuravOd::StratisPool* pool;
    const DuravOd::StratisBlockDev* blockdev;
};

std::vector<const DuravOd::StratisPool*> PoolsInOrder(
    const std::vector<DuravOd::StratisPool>& pools);
std::vector<FilesystemEntry> FilesystemsInOrder(
    const std::vector<const DuravOd::StratisPool*>& pools);
std::vector<BlockdevEntry> BlockdevsInOrder(const std::vector<const DuravOd::StratisPool*>& pools);

// The pool's name, or "(missing)" for a placeholder pool that only its members named.
std::string PoolLabel(const DuravOd::StratisPool& pool);

// "data" for tier 0, "cache" for tier 1, "unknown" for any other tier.
const char* TierName(uint16_t tier);

}  // namespace PoolbridgeCli
