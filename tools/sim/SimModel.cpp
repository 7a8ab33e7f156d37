#include "SimModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "IdentityText.h"
#include "NameRules.h"
#include "StratisNames.h"

namespace PoolbridgeSim {
namespace {

// Device paths in the order given, each once.
std::vector<std::string> WithoutDuplicates(std::vector<std::string> const& paths) {
    std::vector<std::string> unique;
    std::unordered_set<std::string_view> seen;
    for (std::string const& path : paths) {
        if (seen.insert(path).second) {
            unique.push_back(path);
        }
    }
    return unique;
}

std::string NoPoolAt(std::string_view path) {
    return fmt::format("no pool at object path {}", path);
}

}  // namespace

SimModel::SimModel(Settings settings)
    : devices_(std::move(settings.devices)),
      random_(settings.seed),
      clock_(std::move(settings.clock)) {}

MethodOutcome<CreatedPool> SimModel::CreatePool(std::string_view name, Redundancy redundancy,
                                                std::vector<std::string> const& devices) {
    if (redundancy.given && redundancy.code != 0) {
        return Refused<CreatedPool>(
            ReturnCode::Error,
            fmt::format("code {} does not correspond to any redundancy", redundancy.code));
    }
    if (auto problem = NameProblem(name)) {
        return Refused<CreatedPool>(ReturnCode::Error, std::move(*problem));
    }
    if (PoolNamed(name)) {
        return Refused<CreatedPool>(ReturnCode::AlreadyExists, std::string(name));
    }
    const std::vector<std::string> unique = WithoutDuplicates(devices);
    if (unique.empty()) {
        return Refused<CreatedPool>(ReturnCode::Error,
                                    "At least one blockdev is required to create a pool.");
    }
    for (std::string const& device : unique) {
        if (auto refusal = DeviceRefusal(device, std::nullopt)) {
            return Refused<CreatedPool>(ReturnCode::Error, std::move(*refusal));
        }
    }
    if (RandomFailureDue()) {
        return Refused<CreatedPool>(
            ReturnCode::Error, "CreatePool failed at the simulator's configured random chance");
    }
    const ObjectNumber number = NextNumber();
    PoolRecord& pool = pools_[number];
    pool.name = std::string(name);
    pool.uuid = RandomUuidText(random_);
    kinds_.emplace(number, ObjectKind::Pool);
    poolNames_.emplace(pool.name, number);
    CreatedPool created;
    created.poolPath = ObjectPathOf(number);
    created.blockDevPaths = AddBlockDevs(number, unique, BlockDevTier::Data);
    return Succeeded(std::move(created));
}

MethodOutcome<bool> SimModel::DestroyPool(std::string_view poolPath) {
    const std::optional<ObjectKind> kind = KindOf(poolPath);
    if (!kind) {
        return Succeeded(false);
    }
    if (*kind != ObjectKind::Pool) {
        return Refused<bool>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    const ObjectNumber number = *ObjectNumberOf(poolPath);
    PoolRecord& pool = pools_.at(number);
    if (!pool.filesystems.empty()) {
        return Refused<bool>(ReturnCode::Busy, "filesystems remaining on pool");
    }
    for (ObjectNumber blockDev : pool.blockDevs) {
        deviceOwners_.erase(blockDevs_.at(blockDev).devnode);
        blockDevs_.erase(blockDev);
        kinds_.erase(blockDev);
    }
    poolNames_.erase(pool.name);
    pools_.erase(number);
    kinds_.erase(number);
    return Succeeded(true);
}

MethodOutcome<NoValue> SimModel::ConfigureSimulator(std::uint32_t denominator) {
    failureDenominator_ = denominator;
    return Succeeded(NoValue{});
}

MethodOutcome<std::vector<CreatedFilesystem>> SimModel::CreateFilesystems(
    std::string_view poolPath, std::vector<std::string> const& specs) {
    using Result = std::vector<CreatedFilesystem>;
    PoolRecord* pool = MutablePool(poolPath);
    if (pool == nullptr) {
        return Refused<Result>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    if (specs.size() > 1) {
        return Refused<Result>(ReturnCode::Error, "only 1 filesystem per request allowed");
    }
    if (specs.empty()) {
        return Succeeded(Result{});
    }
    std::string const& name = specs.front();
    if (auto problem = NameProblem(name)) {
        return Refused<Result>(ReturnCode::Error, std::move(*problem));
    }
    if (pool->filesystems.count(name) != 0) {
        return Refused<Result>(ReturnCode::AlreadyExists, name);
    }
    const ObjectNumber number =
        AddFilesystem(*ObjectNumberOf(poolPath), name, kFilesystemUsedBytes);
    return Succeeded(Result{{ObjectPathOf(number), name}});
}

MethodOutcome<std::vector<std::string>> SimModel::DestroyFilesystems(
    std::string_view poolPath, std::vector<std::string> const& filesystemPaths) {
    using Result = std::vector<std::string>;
    PoolRecord* pool = MutablePool(poolPath);
    if (pool == nullptr) {
        return Refused<Result>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    const ObjectNumber poolNumber = *ObjectNumberOf(poolPath);
    Result destroyed;
    for (std::string const& path : filesystemPaths) {
        const std::optional<ObjectNumber> number = ObjectNumberOf(path);
        const auto found = number ? filesystems_.find(*number) : filesystems_.end();
        if (found == filesystems_.end() || found->second.pool != poolNumber) {
            continue;
        }
        destroyed.push_back(found->second.uuid);
        pool->filesystems.erase(found->second.name);
        kinds_.erase(found->first);
        filesystems_.erase(found);
    }
    return Succeeded(std::move(destroyed));
}

MethodOutcome<std::string> SimModel::SnapshotFilesystem(std::string_view poolPath,
                                                        std::string_view originPath,
                                                        std::string_view snapshotName) {
    const std::string noSnapshot = "/";
    PoolRecord* pool = MutablePool(poolPath);
    if (pool == nullptr) {
        return Refused(ReturnCode::InternalError, NoPoolAt(poolPath), noSnapshot);
    }
    if (!KindOf(originPath)) {
        return Refused(ReturnCode::NotFound, fmt::format("no data for object path {}", originPath),
                       noSnapshot);
    }
    const ObjectNumber poolNumber = *ObjectNumberOf(poolPath);
    const FilesystemRecord* origin = FindFilesystem(ObjectNumberOf(originPath).value_or(0));
    if (origin == nullptr || origin->pool != poolNumber) {
        return Refused(
            ReturnCode::InternalError,
            fmt::format("no filesystem at object path {} in pool {}", originPath, pool->name),
            noSnapshot);
    }
    if (auto problem = NameProblem(snapshotName)) {
        return Refused(ReturnCode::Error, std::move(*problem), noSnapshot);
    }
    const std::string name(snapshotName);
    if (pool->filesystems.count(name) != 0) {
        return Refused(ReturnCode::AlreadyExists, name, noSnapshot);
    }
    return Succeeded(ObjectPathOf(AddFilesystem(poolNumber, name, origin->usedBytes)));
}

MethodOutcome<std::vector<std::string>> SimModel::AddDataDevs(
    std::string_view poolPath, std::vector<std::string> const& devices) {
    return AddDevs(poolPath, devices, BlockDevTier::Data);
}

MethodOutcome<std::vector<std::string>> SimModel::AddCacheDevs(
    std::string_view poolPath, std::vector<std::string> const& devices) {
    return AddDevs(poolPath, devices, BlockDevTier::Cache);
}

MethodOutcome<bool> SimModel::SetPoolName(std::string_view poolPath, std::string_view name) {
    PoolRecord* pool = MutablePool(poolPath);
    if (pool == nullptr) {
        return Refused<bool>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    if (pool->name == name) {
        return Succeeded(false);
    }
    if (auto problem = NameProblem(name)) {
        return Refused<bool>(ReturnCode::Error, std::move(*problem));
    }
    if (PoolNamed(name)) {
        return Refused<bool>(ReturnCode::AlreadyExists, std::string(name));
    }
    poolNames_.erase(pool->name);
    pool->name = std::string(name);
    poolNames_.emplace(pool->name, *ObjectNumberOf(poolPath));
    return Succeeded(true);
}

MethodOutcome<bool> SimModel::SetFilesystemName(std::string_view filesystemPath,
                                                std::string_view name) {
    const std::optional<ObjectNumber> number = ObjectNumberOf(filesystemPath);
    const auto found = number ? filesystems_.find(*number) : filesystems_.end();
    if (found == filesystems_.end()) {
        return Refused<bool>(ReturnCode::InternalError,
                             fmt::format("no filesystem at object path {}", filesystemPath));
    }
    FilesystemRecord& filesystem = found->second;
    if (filesystem.name == name) {
        return Succeeded(false);
    }
    if (auto problem = NameProblem(name)) {
        return Refused<bool>(ReturnCode::Error, std::move(*problem));
    }
    PoolRecord& pool = pools_.at(filesystem.pool);
    const std::string newName(name);
    if (pool.filesystems.count(newName) != 0) {
        return Refused<bool>(ReturnCode::AlreadyExists, newName);
    }
    pool.filesystems.erase(filesystem.name);
    pool.filesystems.emplace(newName, *number);
    filesystem.name = newName;
    return Succeeded(true);
}

MethodOutcome<bool> SimModel::SetBlockDevUserInfo(std::string_view blockDevPath,
                                                  std::string_view id) {
    const std::optional<ObjectNumber> number = ObjectNumberOf(blockDevPath);
    const auto found = number ? blockDevs_.find(*number) : blockDevs_.end();
    if (found == blockDevs_.end()) {
        return Refused<bool>(ReturnCode::InternalError,
                             fmt::format("no block device at object path {}", blockDevPath));
    }
    if (found->second.userInfo == id) {
        return Succeeded(false);
    }
    found->second.userInfo = std::string(id);
    return Succeeded(true);
}

std::optional<ObjectKind> SimModel::KindOf(std::string_view path) const {
    if (path == kManagerPath) {
        return ObjectKind::Manager;
    }
    const std::optional<ObjectNumber> number = ObjectNumberOf(path);
    const auto found = number ? kinds_.find(*number) : kinds_.end();
    if (found == kinds_.end()) {
        return std::nullopt;
    }
    return found->second;
}

PoolRecord const* SimModel::FindPool(ObjectNumber number) const {
    const auto found = pools_.find(number);
    return found == pools_.end() ? nullptr : &found->second;
}

FilesystemRecord const* SimModel::FindFilesystem(ObjectNumber number) const {
    const auto found = filesystems_.find(number);
    return found == filesystems_.end() ? nullptr : &found->second;
}

BlockDevRecord const* SimModel::FindBlockDev(ObjectNumber number) const {
    const auto found = blockDevs_.find(number);
    return found == blockDevs_.end() ? nullptr : &found->second;
}

std::uint64_t SimModel::PoolTotalSectors(PoolRecord const& pool) const {
    std::uint64_t bytes = 0;
    for (ObjectNumber number : pool.blockDevs) {
        BlockDevRecord const& blockDev = blockDevs_.at(number);
        if (blockDev.tier == BlockDevTier::Data) {
            bytes += blockDev.sizeBytes;
        }
    }
    return bytes / kSectorBytes;
}

std::uint64_t SimModel::PoolUsedSectors(PoolRecord const& pool) const {
    std::uint64_t bytes = 0;
    for (auto const& [name, number] : pool.filesystems) {
        bytes += filesystems_.at(number).usedBytes;
    }
    return bytes / kSectorBytes;
}

PoolRecord* SimModel::MutablePool(std::string_view path) {
    const std::optional<ObjectNumber> number = ObjectNumberOf(path);
    const auto found = number ? pools_.find(*number) : pools_.end();
    return found == pools_.end() ? nullptr : &found->second;
}

std::optional<ObjectNumber> SimModel::PoolNamed(std::string_view name) const {
    const auto found = poolNames_.find(name);
    if (found == poolNames_.end()) {
        return std::nullopt;
    }
    return found->second;
}

ObjectNumber SimModel::NextNumber() {
    return ++lastNumber_;
}

bool SimModel::RandomFailureDue() {
    if (failureDenominator_ == 0) {
        return false;
    }
    std::uniform_int_distribution<std::uint32_t> die(0, failureDenominator_ - 1);
    return die(random_) == 0;
}

std::optional<std::string> SimModel::DeviceRefusal(std::string const& device,
                                                   std::optional<ObjectNumber> joining) const {
    const auto owner = deviceOwners_.find(device);
    if (owner != deviceOwners_.end()) {
        const ObjectNumber pool = blockDevs_.at(owner->second).pool;
        if (pool != joining) {
            return fmt::format("Device {} already belongs to Stratis pool {}", device,
                               pools_.at(pool).uuid);
        }
    }
    if (devices_.SizeOf(device) < kMinimumDeviceBytes) {
        return fmt::format("{} too small, minimum {} bytes", device, kMinimumDeviceBytes);
    }
    return std::nullopt;
}

std::vector<std::string> SimModel::AddBlockDevs(ObjectNumber pool,
                                                std::vector<std::string> const& devices,
                                                BlockDevTier tier) {
    std::vector<std::string> paths;
    for (std::string const& device : devices) {
        const ObjectNumber number = NextNumber();
        BlockDevRecord& blockDev = blockDevs_[number];
        blockDev.pool = pool;
        blockDev.devnode = device;
        blockDev.uuid = RandomUuidText(random_);
        blockDev.tier = tier;
        blockDev.sizeBytes = devices_.SizeOf(device);
        blockDev.initializationTime = static_cast<std::uint64_t>(clock_());
        kinds_.emplace(number, ObjectKind::BlockDev);
        deviceOwners_.emplace(device, number);
        pools_.at(pool).blockDevs.push_back(number);
        paths.push_back(ObjectPathOf(number));
    }
    return paths;
}

MethodOutcome<std::vector<std::string>> SimModel::AddDevs(std::string_view poolPath,
                                                          std::vector<std::string> const& devices,
                                                          BlockDevTier tier) {
    using Result = std::vector<std::string>;
    if (MutablePool(poolPath) == nullptr) {
        return Refused<Result>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    const ObjectNumber pool = *ObjectNumberOf(poolPath);
    std::vector<std::string> joining;
    for (std::string const& device : WithoutDuplicates(devices)) {
        if (auto refusal = DeviceRefusal(device, pool)) {
            return Refused<Result>(ReturnCode::Error, std::move(*refusal));
        }
        if (deviceOwners_.count(device) == 0) {
            joining.push_back(device);
        }
    }
    return Succeeded(AddBlockDevs(pool, joining, tier));
}

ObjectNumber SimModel::AddFilesystem(ObjectNumber pool, std::string const& name,
                                     std::uint64_t usedBytes) {
    const ObjectNumber number = NextNumber();
    FilesystemRecord& filesystem = filesystems_[number];
    filesystem.pool = pool;
    filesystem.name = name;
    filesystem.uuid = RandomUuidText(random_);
    filesystem.created = Rfc3339UtcText(clock_());
    filesystem.usedBytes = usedBytes;
    kinds_.emplace(number, ObjectKind::Filesystem);
    pools_.at(pool).filesystems.emplace(name, number);
    return number;
}

}  // namespace PoolbridgeSim
