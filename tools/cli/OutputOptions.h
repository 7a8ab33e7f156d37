// SPDX-License-Identifier: MIT
#pragma once

namespace PoolbridgeCli {

// The options every command takes: how results and failures are printed.
struct OutputOptions {
    bool json = false;
    bool verbose = false;
};

}  // namespace PoolbridgeCli
