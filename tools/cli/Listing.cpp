// SPDX-License-Identifier: MIT
#include "Listing.h"

#include <algorithm>
#include <tuple>

namespace PoolbridgeCli {
namespace {

auto PoolKey(const Pool* pool) {
    return std::tie(pool->Name, pool->ObjectPath);
}

}  // namespace

std::vector<const Pool*> PoolsInOrder(const std::vector<Pool>& pools) {
    std::vector<const Pool*> ordered;
    for (const Pool& pool : pools) {
        ordered.push_back(&pool);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](auto* a, auto* b) { return PoolKey(a) < PoolKey(b); });
    return ordered;
}

std::vector<FilesystemEntry> FilesystemsInOrder(const std::vector<const Pool*>& pools) {
    std::vector<FilesystemEntry> entries;
    for (const Pool* pool : pools) {
        for (const Filesystem& filesystem : pool->Volumes) {
            entries.push_back({pool, &filesystem});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tuple_cat(PoolKey(a.pool),
                              std::tie(a.filesystem->Name, a.filesystem->ObjectPath)) <
               std::tuple_cat(PoolKey(b.pool),
                              std::tie(b.filesystem->Name, b.filesystem->ObjectPath));
    });
    return entries;
}

std::vector<BlockdevEntry> BlockdevsInOrder(const std::vector<const Pool*>& pools) {
    std::vector<BlockdevEntry> entries;
    for (const Pool* pool : pools) {
        for (const Blockdev& blockdev : pool->BlockDevs) {
            entries.push_back({pool, &blockdev});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tuple_cat(PoolKey(a.pool), std::tie(a.blockdev->Tier, a.blockdev->Devnode,
                                                        a.blockdev->ObjectPath)) <
               std::tuple_cat(PoolKey(b.pool), std::tie(b.blockdev->Tier, b.blockdev->Devnode,
                                                        b.blockdev->ObjectPath));
    });
    return entries;
}

std::string PoolLabel(const Pool& pool) {
    return pool.ObjectPath.empty() ? "(missing)" : pool.Name;
}

const char* TierName(uint16_t tier) {
    switch (tier) {
        case 0:
            return "data";
        case 1:
            return "cache";
        default:
            return "unknown";
    }
}

}  // namespace PoolbridgeCli
