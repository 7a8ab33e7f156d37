// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ObjectNumbering.h"

// What the simulator keeps about each object it exports.
namespace PoolbridgeSim {

enum class ObjectKind { Manager, Pool, Filesystem, BlockDev };

enum class BlockDevTier : std::uint16_t { Data = 0, Cache = 1 };

// The 1.x block device State values.
enum class BlockDevState : std::uint16_t {
    Missing = 0,
    Bad = 1,
    Spare = 2,
    NotInUse = 3,
    InUse = 4
};

// The 3.x daemon's default limit of filesystems per pool.
inline constexpr std::uint64_t DefaultFilesystemLimit = 100;

struct PoolRecord {
    std::string name;
    std::string uuid;
    std::vector<ObjectNumber> blockDevs;
    // Filesystem names of this pool to their object numbers.
    std::map<std::string, ObjectNumber> filesystems;
    std::uint64_t filesystemLimit = DefaultFilesystemLimit;
};

struct FilesystemRecord {
    ObjectNumber pool = 0;
    std::string name;
    std::string uuid;
    std::string created;
    std::uint64_t usedBytes = 0;
    // The logical (thin) size.
    std::uint64_t sizeBytes = 0;
    // The UUID of the filesystem this one is a snapshot of; empty for an original.
    std::string originUuid;
};

struct BlockDevRecord {
    ObjectNumber pool = 0;
    std::string devnode;
    std::string uuid;
    BlockDevTier tier = BlockDevTier::Data;
    std::uint64_t sizeBytes = 0;
    std::string hardwareInfo;
    std::string userInfo;
    std::uint64_t initializationTime = 0;
    BlockDevState state = BlockDevState::InUse;
};

}  // namespace PoolbridgeSim
