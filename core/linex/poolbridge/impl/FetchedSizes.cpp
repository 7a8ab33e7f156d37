// SPDX-License-Identifier: MIT
#include "poolbridge/impl/FetchedSizes.h"

#include "poolbridge/impl/SizeRequests.h"

namespace DuravOd::Impl {

Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisPool& pool) {
    return ReadSizes(
        PoolSizeRequest(pool.ObjectPath, pool.TotalPhysicalSize, pool.TotalPhysicalUsed), reply,
        ByteSizes::InSectors);
}
Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisBlockDev& blockDev) {
    return ReadSizes(BlockDevSizeRequest(blockDev.ObjectPath, blockDev.TotalPhysicalSize), reply,
                     ByteSizes::InSectors);
}
Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisVolume& volume) {
    return ReadSizes(VolumeSizeRequest(volume.ObjectPath, volume.Used), reply,
                     ByteSizes::InSectors);
}

Common::Error FetchSizes(const ClientChannel& channel, std::vector<StratisPool>& pools) {
    return FetchRequestedSizes(channel, FetchProperties2Call, UnaskablePathSite, "A property name",
                               SizeRequests(pools), ByteSizes::InSectors);
}

}  // namespace DuravOd::Impl
