// SPDX-License-Identifier: MIT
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
// service turns calls into these member functions and their outcomes into replies. The rules
// where the generations differ (what a name in use or a repeated request gives, the texts of
// refusals) follow the generation in the settings; the shapes and units of the replies are
// the bus layer's.
namespace PoolbridgeSim {

// The redundancy argument of CreatePool: (whether a code is given, the code).
struct Redundancy {
    bool given = false;
    std::uint16_t code = 0;
};

// One filesystem to create: its name and, in 3.x, its logical size in bytes.
struct FilesystemSpec {
    std::string name;
    std::optional<std::uint64_t> sizeBytes;
};

class SimModel {
  public:
    struct Settings {
        DeviceCatalog devices;
        std::uint64_t seed = 0;
        // Unix seconds, for the creation times of filesystems and block devices.
        std::function<std::int64_t()> clock;
        ApiGeneration generation = ApiGeneration::V1;
    };

    // The Used value, in bytes, of every new filesystem (1.x, as the daemon's simulator engine).
    static constexpr std::uint64_t FilesystemUsedBytes = 10485760;
    // 2.x and 3.x report what the daemon reports on real devices: a new filesystem's XFS
    // metadata and log, and the pool's own metadata (its thin pool metadata and spare, and each
    // data device's reserved area).
    static constexpr std::uint64_t FilesystemMetadataBytes = 546 * (std::uint64_t{1} << 20);
    static constexpr std::uint64_t PoolMetadataBytes = 32 * (std::uint64_t{1} << 20);
    static constexpr std::uint64_t BlockDevMetadataBytes = 4 * (std::uint64_t{1} << 20);
    // A 3.x filesystem created without a size.
    static constexpr std::uint64_t DefaultFilesystemSizeBytes = std::uint64_t{1} << 40;
    static constexpr std::uint64_t MinimumFilesystemSizeBytes = std::uint64_t{512} << 20;

    explicit SimModel(Settings settings);

    // Manager methods.
    MethodOutcome<CreatedPool> CreatePool(std::string_view name, Redundancy redundancy,
                                          const std::vector<std::string>& devices);
    MethodOutcome<bool> DestroyPool(std::string_view poolPath);
    MethodOutcome<NoValue> ConfigureSimulator(std::uint32_t denominator);

    // Pool methods; `poolPath` is the object the call was addressed to.
    MethodOutcome<std::vector<CreatedFilesystem>> CreateFilesystems(
        std::string_view poolPath, const std::vector<std::string>& specs);
    MethodOutcome<std::vector<CreatedFilesystem>> CreateFilesystems(
        std::string_view poolPath, const std::vector<FilesystemSpec>& specs);
    MethodOutcome<std::vector<std::string>> DestroyFilesystems(
        std::string_view poolPath, const std::vector<std::string>& filesystemPaths);
    MethodOutcome<std::string> SnapshotFilesystem(std::string_view poolPath,
                                                  std::string_view originPath,
                                                  std::string_view snapshotName);
    MethodOutcome<std::vector<std::string>> AddDataDevs(std::string_view poolPath,
                                                        const std::vector<std::string>& devices);
    // As 1.x and the 2.x base interface: the first call creates the cache.
    MethodOutcome<std::vector<std::string>> AddCacheDevs(std::string_view poolPath,
                                                         const std::vector<std::string>& devices);
    // 2.x r1 and later, 3.x: InitCache creates the cache, AddCacheDevs only extends one.
    MethodOutcome<std::vector<std::string>> InitCache(std::string_view poolPath,
                                                      const std::vector<std::string>& devices);
    MethodOutcome<std::vector<std::string>> ExtendCache(std::string_view poolPath,
                                                        const std::vector<std::string>& devices);
    MethodOutcome<bool> SetPoolName(std::string_view poolPath, std::string_view name);

    // Filesystem and block device methods.
    MethodOutcome<bool> SetFilesystemName(std::string_view filesystemPath, std::string_view name);
    MethodOutcome<bool> SetBlockDevUserInfo(std::string_view blockDevPath, std::string_view id);

    // The simulator's own controls: a pool's filesystem limit (the 3.x FsLimit), and the state
    // of a block device.
    void SetFilesystemLimit(ObjectNumber pool, std::uint64_t limit);
    void SetBlockDevState(ObjectNumber blockDev, BlockDevState state);
    // The block device that holds the device `devnode`, if one does.
    std::optional<ObjectNumber> BlockDevOn(const std::string& devnode) const;

    ApiGeneration Generation() const { return generation_; }
    const ObjectNaming& Naming() const { return naming_; }

    // What exists: the manager's own path is the Manager; other paths are looked up by number.
    std::optional<ObjectKind> KindOf(std::string_view path) const;
    // Every pool, filesystem and block device, in the order of their numbers.
    const std::map<ObjectNumber, ObjectKind>& Objects() const { return kinds_; }
    const PoolRecord* FindPool(ObjectNumber number) const;
    const FilesystemRecord* FindFilesystem(ObjectNumber number) const;
    const BlockDevRecord* FindBlockDev(ObjectNumber number) const;

    // The pool's size: the sum of its data devices, in 512-byte sectors.
    std::uint64_t PoolTotalSectors(const PoolRecord& pool) const;
    // The space its filesystems use, in 512-byte sectors.
    std::uint64_t PoolUsedSectors(const PoolRecord& pool) const;
    // The same in bytes; the used space counts the pool's own metadata in 2.x and 3.x.
    std::uint64_t PoolTotalBytes(const PoolRecord& pool) const;
    std::uint64_t PoolUsedBytes(const PoolRecord& pool) const;
    bool PoolHasCache(const PoolRecord& pool) const;
    // The filesystem's devnode: "/stratis/<pool>/<fs>" in 1.x, under "/dev" from 2.x on.
    std::string FilesystemDevnode(const FilesystemRecord& filesystem) const;

  private:
    PoolRecord* MutablePool(std::string_view path);
    std::optional<ObjectNumber> PoolNamed(std::string_view name) const;
    bool Newer() const { return generation_ != ApiGeneration::V1; }
    // An engine error's text as the generation words it ("Engine error: " in 2.x).
    std::string EngineText(std::string text) const;
    // The refusal of a rename to a name another pool, or another filesystem of the pool, has.
    MethodOutcome<bool> NameTaken(std::string name) const;
    // Why a request for an existing pool name is refused; nothing when it is the same pool.
    std::optional<MethodOutcome<CreatedPool>> ExistingPoolAnswer(
        ObjectNumber pool, const std::vector<std::string>& devices) const;
    std::vector<std::string> DevnodesOf(const PoolRecord& pool, BlockDevTier tier) const;
    std::optional<std::string> FilesystemRefusal(const PoolRecord& pool,
                                                 const FilesystemSpec& spec) const;
    ObjectNumber NextNumber();
    bool RandomFailureDue();

    // Why `devices` cannot join a pool: one belongs to a pool other than `joining` (any pool
    // when none is given), carries a foreign signature or is too small. Nothing when they may.
    std::optional<std::string> DevicesRefusal(const std::vector<std::string>& devices,
                                              std::optional<ObjectNumber> joining) const;
    std::optional<std::string> InOtherPoolsRefusal(const std::vector<std::string>& devices,
                                                   std::optional<ObjectNumber> joining) const;
    std::optional<std::string> UnusableDeviceRefusal(const std::string& device) const;
    // Devices of `pool` in the tier other than `tier`, which the newer daemons refuse to add.
    std::optional<std::string> OtherTierRefusal(ObjectNumber pool,
                                                const std::vector<std::string>& devices,
                                                BlockDevTier tier) const;
    std::vector<std::string> AddBlockDevs(ObjectNumber pool,
                                          const std::vector<std::string>& devices,
                                          BlockDevTier tier);
    MethodOutcome<std::vector<std::string>> AddDevs(std::string_view poolPath,
                                                    const std::vector<std::string>& devices,
                                                    BlockDevTier tier);
    ObjectNumber AddFilesystem(ObjectNumber pool, const std::string& name, std::uint64_t usedBytes,
                               std::uint64_t sizeBytes);

    ApiGeneration generation_;
    ObjectNaming naming_;
    DeviceCatalog devices_;
    std::mt19937_64 random_;
    std::function<std::int64_t()> clock_;
    std::uint32_t failureDenominator_ = 0;
    ObjectNumber nextNumber_;
    std::map<ObjectNumber, ObjectKind> kinds_;
    std::map<ObjectNumber, PoolRecord> pools_;
    std::map<ObjectNumber, FilesystemRecord> filesystems_;
    std::map<ObjectNumber, BlockDevRecord> blockDevs_;
    std::map<std::string, ObjectNumber, std::less<>> poolNames_;
    // Device paths in use to the block device objects that hold them.
    std::unordered_map<std::string, ObjectNumber> deviceOwners_;
};

}  // namespace PoolbridgeSim
