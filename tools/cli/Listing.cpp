#include "Listing.h"

#include <algorithm>
#include <tuple>

namespace PoolbridgeCli {
namespace {

auto PoolKey(const DuravOd::StratisPool* pool) {
    return std::tie(pool->Name, pool->ObjectPath);
}

}  // namespace

std::vector<const DuravOd::StratisPool*> PoolsInOrder(
    const std::vector<DuravOd::StratisPool>& pools) {
    std::vector<const DuravOd::StratisPool*> ordered;
    for (const DuravOd::StratisPool& pool : pools) {
        ordered.push_back(&pool);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](auto* a, auto* b) { return PoolKey(a) < PoolKey(b); });
    return ordered;
}

std::vector<FilesystemEntry> FilesystemsInOrder(
    const std::vector<const DuravOd::StratisPool*>& pools) {
    std::vector<FilesystemEntry> entries;
    for (const DuravOd::StratisPool* pool : pools) {
        for (const DuravOd::StratisVolume& filesystem : pool->Volumes) {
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

std::vector<BlockdevEntry> BlockdevsInOrder(const std::vector<const DuravOd::StratisPool*>& pools) {
    std::vector<BlockdevEntry> entries;
    for (const DuravOd::StratisPool* pool : pools) {
        for (const DuravOd::StratisBlockDev& blockdev : pool->BlockDevs) {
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

std::string PoolLabel(const DuravOd::StratisPool& pool) {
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
