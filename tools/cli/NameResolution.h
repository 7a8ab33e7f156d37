#pragma once

#include <string>
#include <vector>

#include "poolbridge/StratisConfig.h"

namespace PoolbridgeCli {

// People name pools and filesystems; the library takes object paths. These look the names up
// in a configuration from GetConfiguration and throw a Failure when a name is unknown or, in a
// configuration no daemon should report, used twice. Placeholder pools have no name and
// never match.
const DuravOd::StratisPool& FindPool(const std::vector<DuravOd::StratisPool>& pools,
                                     const std::string& name);
const DuravOd::StratisVolume& FindFilesystem(const DuravOd::StratisPool& pool,
                                             const std::string& name);

}  // namespace PoolbridgeCli
