// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace PoolbridgeSim {

// Tells scripts and tests that the simulator serves, once it owns its name: the line "ready"
// on standard output and, when given, on `readyFd`, which is closed afterwards.
void AnnounceReady(std::optional<int> readyFd);

}  // namespace PoolbridgeSim
