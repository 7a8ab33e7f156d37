// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisConfig.h"
#include "poolbridge/impl/ClientChannel.h"

namespace DuravOd::Impl {

// Fills the sizes a 2.x daemon keeps out of GetManagedObjects: FetchProperties.GetProperties
// of every pool (TotalPhysicalSize, TotalPhysicalUsed), block device (TotalPhysicalSize) and
// filesystem (Used), sent pipelined. Sizes in bytes become 512-byte sectors as 1.x reported
// them, "Used" stays in bytes, and a value the daemon could not give is the empty text.
// Placeholder pools are not asked. On failure `pools` may hold some sizes; the caller drops it.
Common::Error FetchSizes(const ClientChannel& channel, std::vector<StratisPool>& pools);

// Reads one object's FetchProperties reply (a{s(bv)}, standing at `reply`) into its record's
// sizes. Needs only the message.
Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisPool& pool);
Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisBlockDev& blockDev);
Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisVolume& volume);

}  // namespace DuravOd::Impl
