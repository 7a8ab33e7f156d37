// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DuravOd {

// The records GetConfigurationDetails fills: what StratisConfig.h's records hold, and what they
// lack. Texts are the daemon's values byte for byte, in the unit its API generation reports
// them in (512-byte sectors for pool and block device sizes on 1.x, bytes on 2.x and 3.x); each
// size comes also as a number of bytes, empty when the daemon does not know it (no property, a
// (false, "") value, or text that is not a decimal number of the unit). A value the daemon's
// generation does not have stays empty. The field order and types are part of the binary
// interface and must not change.

// Pool State (1.x only).
enum class StratisPoolState : uint16_t {
    Initializing = 1,
    Running = 2,
    ReadOnly = 3,
    OutOfDataSpace = 4,
    Failed = 5,
    Stopping = 6,
};

// Pool ExtendState (1.x only).
enum class StratisPoolExtendState : uint16_t {
    Initializing = 1,
    Good = 2,
    DataFailed = 3,
    MetaFailed = 4,
    MetaAndDataFailed = 5,
};

// Pool SpaceState (1.x only).
enum class StratisPoolSpaceState : uint16_t {
    Good = 1,
    Warn = 2,
    Crit = 3,
};

// Block device State (1.x only).
enum class StratisBlockDevState : uint16_t {
    Missing = 0,
    Bad = 1,
    Spare = 2,
    NotInUse = 3,
    InUse = 4,
};

struct StratisBlockDevDetails {
    std::string ObjectPath;
    std::string Uuid;
    std::string Devnode;
    std::string TotalPhysicalSize;
    std::optional<uint64_t> TotalPhysicalSizeBytes;
    uint16_t Tier = 0;
    // The daemon's number, which may be one StratisBlockDevState does not name.
    std::optional<uint16_t> State;
    std::optional<std::string> HardwareInfo;
    std::optional<std::string> UserInfo;
    // Unix seconds.
    std::optional<uint64_t> InitializationTime;
};

struct StratisVolumeDetails {
    std::string ObjectPath;
    std::string Uuid;
    std::string Name;
    std::string Devnode;
    std::string Used;
    std::optional<uint64_t> UsedBytes;
    // RFC 3339 as the daemon writes it ("2019-10-02T15:49:56Z"), and as a time point when it
    // reads as one.
    std::string Created;
    std::optional<std::chrono::sys_seconds> CreatedTime;
};

// A pool with an empty ObjectPath is a placeholder, as in StratisPool.
struct StratisPoolDetails {
    std::string ObjectPath;
    std::string Uuid;
    std::string Name;
    std::string TotalPhysicalSize;
    std::optional<uint64_t> TotalPhysicalSizeBytes;
    std::string TotalPhysicalUsed;
    std::optional<uint64_t> TotalPhysicalUsedBytes;
    std::optional<uint16_t> State;
    std::optional<uint16_t> ExtendState;
    std::optional<uint16_t> SpaceState;
    std::vector<StratisBlockDevDetails> BlockDevs;
    std::vector<StratisVolumeDetails> Volumes;
};

}  // namespace DuravOd
