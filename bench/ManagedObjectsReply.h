// SPDX-License-Identifier: MIT
#pragma once

#include "poolbridge/impl/DBusOwners.h"

namespace Bench {

// How many objects of each kind a generated reply holds.
struct ReplyShape {
    int pools;
    int volumesPerPool;
    int blockDevsPerPool;

    int Objects() const { return pools * (1 + volumesPerPool + blockDevsPerPool); }
};

// A "GetManagedObjects" reply as the daemon sends it, built in memory: every object also
// carries the standard properties interface and a versioned interface with properties the
// walk does not read, and the members of a pool come before the pool itself.
DuravOd::Impl::MessagePtr BuildManagedObjectsReply(const ReplyShape& shape);

}  // namespace Bench
