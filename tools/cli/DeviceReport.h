// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "Listing.h"

namespace PoolbridgeCli {

// The daemon takes each device once, in the order given.
std::vector<std::string> Distinct(const std::vector<std::string>& devices);

// The devices of a pool at the block device object paths the daemon handed back.
std::vector<std::string> DevnodesAt(const Pool& pool, const std::vector<std::string>& paths);

// What came of adding devices to a pool: those the daemon added, as it names them, and those
// given that it skipped (because the pool had them already).
struct DeviceOutcome {
    std::vector<std::string> added;
    std::vector<std::string> skipped;
};
DeviceOutcome SortDevices(const std::vector<std::string>& given,
                          const std::vector<std::string>& added);

}  // namespace PoolbridgeCli
