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

struct PoolRecord {
    std::string name;
    std::string uuid;
    std::vector<ObjectNumber> blockDevs;
    // Filesystem names of this pool to their object numbers.
    std::map<std::string, ObjectNumber> filesystems;
};

struct FilesystemRecord {
    ObjectNumber pool = 0;
    std::string name;
    std::string uuid;
    std::string created;
    std::uint64_t usedBytes = 0;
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
};

}  // namespace PoolbridgeSim
