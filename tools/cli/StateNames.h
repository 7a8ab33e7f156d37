// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Listing.h"

namespace PoolbridgeCli {

// The daemon's state numbers in words: "running", "read-only", "missing", "in-use". A number the
// daemon's notes do not name is "state-N".
std::string PoolStateName(uint16_t state);
std::string PoolExtendStateName(uint16_t state);
std::string PoolSpaceStateName(uint16_t state);
std::string BlockdevStateName(uint16_t state);

// Healthy is what a pool or block device in use should report: a pool Running, its extend and
// space states Good; a block device in use, spare or not in use. Anything else needs a look.
// Unknown (the daemon's generation does not report it) counts as healthy.
bool PoolIsHealthy(const Pool& pool);
bool BlockdevIsHealthy(const Blockdev& blockdev);

// The State column: "running", or every state that is not healthy with a "!" in front
// ("! read-only, space warn"); "-" when the daemon does not report states.
std::string PoolStateText(const Pool& pool);
std::string BlockdevStateText(const Blockdev& blockdev);

}  // namespace PoolbridgeCli
