// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DuravOd {

// The records GetConfiguration fills. Texts are the daemon's values byte for byte; the field
// order and types are shared with hosts and must not change.
struct StratisBlockDev {
    std::string ObjectPath;
    std::string Uuid;
    std::string Devnode;
    std::string TotalPhysicalSize;
    uint16_t Tier = 0;
};

struct StratisVolume {
    std::string ObjectPath;
    std::string Uuid;
    std::string Name;
    std::string Devnode;
    std::string Used;
};

// A pool with an empty ObjectPath is a placeholder: its members named it, but the daemon's
// reply held no pool object at that path.
struct StratisPool {
    std::string ObjectPath;
    std::string Uuid;
    std::string Name;
    std::string TotalPhysicalSize;
    std::string TotalPhysicalUsed;
    std::vector<StratisBlockDev> BlockDevs;
    std::vector<StratisVolume> Volumes;
};

}  // namespace DuravOd
