// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisDetails.h"
#include "poolbridge/impl/ClientChannel.h"

namespace DuravOd::Impl {

// Fills the size texts a 2.x daemon keeps out of GetManagedObjects, in bytes as it gives them,
// with FetchProperties.GetProperties of every pool, block device and filesystem, pipelined as
// GetConfiguration fetches them. A value the daemon could not give is the empty text.
// Placeholder pools are not asked. On failure `pools` may hold some sizes; the caller drops it.
Common::Error FetchDetailSizes(const ClientChannel& channel,
                               std::vector<StratisPoolDetails>& pools);

}  // namespace DuravOd::Impl
