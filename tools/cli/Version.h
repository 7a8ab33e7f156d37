// SPDX-License-Identifier: MIT
#pragma once

namespace PoolbridgeCli {

// The client's own version: the project's, as the build gives it.
inline constexpr const char* ClientVersion = POOLBRIDGE_CLI_VERSION;

}  // namespace PoolbridgeCli
