// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "Listing.h"

namespace PoolbridgeCli {

// People name pools and filesystems; the library takes object paths. These look the names up
// in a configuration from GetConfiguration and throw a Failure when a name is unknown or, in a
// configuration no daemon should report, used twice. Placeholder pools have no name and
// never match.
const Pool& FindPool(const std::vector<Pool>& pools, const std::string& name);
const Filesystem& FindFilesystem(const Pool& pool, const std::string& name);

}  // namespace PoolbridgeCli
