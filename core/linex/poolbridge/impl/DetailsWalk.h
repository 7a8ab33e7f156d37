// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisDetails.h"
#include "poolbridge/impl/ApiGeneration.h"

namespace DuravOd::Impl {

// What differs between the daemon's generations in a managed objects reply.
struct DetailsDialect {
    const char* poolInterface;
    const char* blockDevInterface;
    const char* filesystemInterface;
    // Bytes per unit of the pool and block device sizes; filesystem Used is always bytes.
    uint64_t sizeUnit;
};

// The generation's interfaces; pool and block device sizes count 512-byte sectors on 1.x only.
constexpr DetailsDialect DetailsDialectOf(const ApiGeneration& api) {
    return {api.poolInterface, api.blockDevInterface, api.filesystemInterface,
            api.major == Stratis1Api.major ? 512U : 1U};
}

// The walk of ReadManagedObjects (ManagedObjectsWalk.h) into the detail records, with its
// sorting, placeholder pools, error locations and all-or-nothing rule. Besides the
// properties the first records read it reads pool State, ExtendState and SpaceState,
// filesystem Created, block device State, HardwareInfo, UserInfo and InitializationTime.
// Texts that 3.x sends as (bs) may come either way: (false, ...) is a value the daemon does
// not know. The byte counts are worked out from the texts.
Common::Error ReadManagedObjectsDetails(const DBusMessageIter& reply, const DetailsDialect& dialect,
                                        std::vector<StratisPoolDetails>& pools);

// Works out every byte count and creation time of `pools` from their texts.
void FillDerivedValues(std::vector<StratisPoolDetails>& pools, uint64_t sizeUnit);

}  // namespace DuravOd::Impl
