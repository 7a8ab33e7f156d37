#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DeviceCatalog.h"
#include "MethodOutcome.h"
#include "ObjectNumbering.h"
#include "SimRecords.h"

// The simulated daemon's state and the behaviour of its methods, without any bus: the D-Bus
// service turns calls into these member functions and their outcomes into replies.
namespace PoolbridgeSim {

// The redundancy argument of CreatePool: (whether a code is given, the code).
struct Redundancy {
    bool given = false;
    std::uint16_t code = 0;
};

class SimModel {
  public:
    struct Settings {
        DeviceCatalog devices;
        std::uint64_t seed = 0;
        // Unix seconds, for the creation times of filesystems and block devices.
        std::function<std::int64_t()> clock;
    };

    // The Used value, in bytes, of every new filesystem.
    static constexpr std::uint64_t kFilesystemUsedBytes = 10485760;

    explicit SimModel(Settings settings);

    // Manager methods.
    MethodOutcome<CreatedPool> CreatePool(std::string_view name, Redundancy redundancy,
                                          std::vector<std::string> const& devices);
    MethodOutcome<bool> DestroyPool(std::string_view poolPath);
    MethodOutcome<NoValue> ConfigureSimulator(std::uint32_t denominator);

    // Pool methods; `poolPath` is the object the call was addressed to.
    MethodOutcome<std::vector<CreatedFilesystem>> CreateFilesystems(
        std::string_view poolPath, std::vector<std::string> const& specs);
    MethodOutcome<std::vector<std::string>> DestroyFilesystems(
        std::string_view poolPath, std::vector<std::string> const& filesystemPaths);
    MethodOutcome<std::string> SnapshotFilesystem(std::string_view poolPath,
                                                  std::string_view originPath,
                                                  std::string_view snapshotName);
    MethodOutcome<std::vector<std::string>> AddDataDevs(std::string_view poolPath,
                                                        std::vector<std::string> const& devices);
    MethodOutcome<std::vector<std::string>> AddCacheDevs(std::string_view poolPath,
                                                         std::vector<std::string> const& devices);
    MethodOutcome<bool> SetPoolName(std::string_view poolPath, std::string_view name);

    // Filesystem and block device methods.
    MethodOutcome<bool> SetFilesystemName(std::string_view filesystemPath, std::string_view name);
    MethodOutcome<bool> SetBlockDevUserInfo(std::string_view blockDevPath, std::string_view id);

    // What exists: the manager's own path is the Manager; other paths are looked up by number.
    std::optional<ObjectKind> KindOf(std::string_view path) const;
    // Every pool, filesystem and block device, in the order of their numbers.
    std::map<ObjectNumber, ObjectKind> const& Objects() const { return kinds_; }
    PoolRecord const* FindPool(ObjectNumber number) const;
    FilesystemRecord const* FindFilesystem(ObjectNumber number) const;
    BlockDevRecord const* FindBlockDev(ObjectNumber number) const;

    // The pool's size: the sum of its data devices, in 512-byte sectors.
    std::uint64_t PoolTotalSectors(PoolRecord const& pool) const;
    // The space its filesystems use, in 512-byte sectors.
    std::uint64_t PoolUsedSectors(PoolRecord const& pool) const;

  private:
    PoolRecord* MutablePool(std::string_view path);
    std::optional<ObjectNumber> PoolNamed(std::string_view name) const;
    ObjectNumber NextNumber();
    bool RandomFailureDue();

    // Why `device` cannot join a pool: it belongs to a pool other than `joining` (any pool when
    // none is given) or it is too small. Nothing when it may join.
    std::optional<std::string> DeviceRefusal(std::string const& device,
                                             std::optional<ObjectNumber> joining) const;
    std::vector<std::string> AddBlockDevs(ObjectNumber pool,
                                          std::vector<std::string> const& devices,
                                          BlockDevTier tier);
    MethodOutcome<std::vector<std::string>> AddDevs(std::string_view poolPath,
                                                    std::vector<std::string> const& devices,
                                                    BlockDevTier tier);
    ObjectNumber AddFilesystem(ObjectNumber pool, std::string const& name, std::uint64_t usedBytes);

    DeviceCatalog devices_;
    std::mt19937_64 random_;
    std::function<std::int64_t()> clock_;
    std::uint32_t failureDenominator_ = 0;
    ObjectNumber lastNumber_ = 0;
    std::map<ObjectNumber, ObjectKind> kinds_;
    std::map<ObjectNumber, PoolRecord> pools_;
    std::map<ObjectNumber, FilesystemRecord> filesystems_;
    std::map<ObjectNumber, BlockDevRecord> blockDevs_;
    std::map<std::string, ObjectNumber, std::less<>> poolNames_;
    // Device paths in use to the block device objects that hold them.
    std::unordered_map<std::string, ObjectNumber> deviceOwners_;
};

}  // namespace PoolbridgeSim
