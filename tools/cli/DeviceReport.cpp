// SPDX-License-Identifier: MIT
#include "DeviceReport.h"

#include <algorithm>

namespace PoolbridgeCli {
namespace {

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

std::vector<std::string> Distinct(const std::vector<std::string>& devices) {
    std::vector<std::string> distinct;
    for (const std::string& device : devices) {
        if (!Contains(distinct, device)) {
            distinct.push_back(device);
        }
    }
    return distinct;
}

std::vector<std::string> DevnodesAt(const Pool& pool, const std::vector<std::string>& paths) {
    std::vector<std::string> devnodes;
    for (const Blockdev& blockdev : pool.BlockDevs) {
        if (Contains(paths, blockdev.ObjectPath)) {
            devnodes.push_back(blockdev.Devnode);
        }
    }
    return devnodes;
}

// The daemon may name a device otherwise than it was given (a symbolic link resolved): when it
// added as many devices as were given, it skipped none.
DeviceOutcome SortDevices(const std::vector<std::string>& given,
                          const std::vector<std::string>& added) {
    DeviceOutcome outcome{added, {}};
    std::vector<std::string> distinct = Distinct(given);
    if (added.size() >= distinct.size()) {
        return outcome;
    }
    for (const std::string& device : distinct) {
        if (!Contains(added, device)) {
            outcome.skipped.push_back(device);
        }
    }
    return outcome;
}

}  // namespace PoolbridgeCli
