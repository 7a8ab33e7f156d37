// SPDX-License-Identifier: MIT
#include "SimModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include "IdentityText.h"
#include "NameRules.h"

namespace PoolbridgeSim {
namespace {

// Device paths in the order given, each once.
std::vector<std::string> WithoutDuplicates(const std::vector<std::string>& paths) {
    std::vector<std::string> unique;
    std::unordered_set<std::string_view> seen;
    for (const std::string& path : paths) {
        if (seen.insert(path).second) {
            unique.push_back(path);
        }
    }
    return unique;
}

// The record numbered `number` in `records`; nullptr when there is no number or no such record.
template <typename Records>
auto RecordAt(Records& records, std::optional<ObjectNumber> number)
    -> decltype(&records.begin()->second) {
    const auto found = number ? records.find(*number) : records.end();
    return found == records.end() ? nullptr : &found->second;
}

std::string NoPoolAt(std::string_view path) {
    return fmt::format("no pool at object path {}", path);
}

// 32 hexadecimal digits as the newer daemons print a UUID in their messages: 8-4-4-4-12.
std::string HyphenatedUuid(const std::string& uuid) {
    if (uuid.size() != 32) {
        return uuid;
    }
    return fmt::format("{}-{}-{}-{}-{}", uuid.substr(0, 8), uuid.substr(8, 4), uuid.substr(12, 4),
                       uuid.substr(16, 4), uuid.substr(20));
}

std::string Joined(const std::vector<std::string>& texts) {
    return fmt::format("{}", fmt::join(texts, ", "));
}

// " - the input requests blockdev(s) ..." as the newer daemons list a difference of devices.
std::string DifferenceText(const std::vector<std::string>& devices, const char* one,
                           const char* many) {
    if (devices.empty()) {
        return {};
    }
    return fmt::format(fmt::runtime(devices.size() == 1 ? one : many), Joined(devices));
}

}  // namespace

SimModel::SimModel(Settings settings)
    : generation_(settings.generation),
      naming_(settings.generation),
      devices_(std::move(settings.devices)),
      random_(settings.seed),
      clock_(std::move(settings.clock)),
      nextNumber_(naming_.FirstNumber()) {}

MethodOutcome<CreatedPool> SimModel::CreatePool(std::string_view name, Redundancy redundancy,
                                                const std::vector<std::string>& devices) {
    if (redundancy.given && redundancy.code != 0) {
        return Refused<CreatedPool>(
            ReturnCode::Error,
            fmt::format("code {} does not correspond to any redundancy", redundancy.code));
    }
    if (auto problem = NameProblem(name)) {
        return Refused<CreatedPool>(ReturnCode::Error, EngineText(std::move(*problem)));
    }
    const std::vector<std::string> unique = WithoutDuplicates(devices);
    if (const std::optional<ObjectNumber> existing = PoolNamed(name)) {
        if (!Newer()) {
            return Refused<CreatedPool>(ReturnCode::AlreadyExists, std::string(name));
        }
        if (auto answer = ExistingPoolAnswer(*existing, unique)) {
            return std::move(*answer);
        }
        return Succeeded(CreatedPool{});
    }
    if (unique.empty()) {
        return Refused<CreatedPool>(
            ReturnCode::Error, EngineText("At least one blockdev is required to create a pool."));
    }
    if (auto refusal = DevicesRefusal(unique, std::nullopt)) {
        return Refused<CreatedPool>(ReturnCode::Error, std::move(*refusal));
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
    created.poolPath = naming_.PathOf(number);
    created.blockDevPaths = AddBlockDevs(number, unique, BlockDevTier::Data);
    return Succeeded(std::move(created));
}

std::optional<MethodOutcome<CreatedPool>> SimModel::ExistingPoolAnswer(
    ObjectNumber pool, const std::vector<std::string>& devices) const {
    const PoolRecord& existing = pools_.at(pool);
    const std::vector<std::string> held = DevnodesOf(existing, BlockDevTier::Data);
    const std::set<std::string> heldSet(held.begin(), held.end());
    const std::set<std::string> askedSet(devices.begin(), devices.end());
    std::vector<std::string> onlyAsked;
    std::vector<std::string> onlyHeld;
    std::set_difference(askedSet.begin(), askedSet.end(), heldSet.begin(), heldSet.end(),
                        std::back_inserter(onlyAsked));
    std::set_difference(heldSet.begin(), heldSet.end(), askedSet.begin(), askedSet.end(),
                        std::back_inserter(onlyHeld));
    if (onlyAsked.empty() && onlyHeld.empty()) {
        return std::nullopt;
    }
    return Refused<CreatedPool>(
        ReturnCode::Error,
        EngineText(fmt::format(
            "There was a difference in the blockdevs associated with the existing pool named {} "
            "and the input requesting creation of a pool by the same name{}{}",
            existing.name,
            DifferenceText(onlyAsked,
                           " - the input requests blockdev {} which does not exist in the "
                           "current pool",
                           " - the input requests blockdevs {} which do not exist in the "
                           "current pool"),
            DifferenceText(onlyHeld,
                           " - the existing pool contains blockdev {} which was not requested "
                           "by the input",
                           " - the existing pool contains blockdevs {} which were not "
                           "requested by the input"))));
}

MethodOutcome<bool> SimModel::DestroyPool(std::string_view poolPath) {
    const std::optional<ObjectKind> kind = KindOf(poolPath);
    if (!kind || (Newer() && *kind == ObjectKind::Manager)) {
        return Succeeded(false);
    }
    if (*kind != ObjectKind::Pool) {
        return Refused<bool>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    const ObjectNumber number = *naming_.NumberOf(poolPath);
    PoolRecord& pool = pools_.at(number);
    if (!pool.filesystems.empty()) {
        return Refused<bool>(ReturnCode::Busy, EngineText("filesystems remaining on pool"));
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
    std::string_view poolPath, const std::vector<std::string>& specs) {
    std::vector<FilesystemSpec> named;
    named.reserve(specs.size());
    for (const std::string& name : specs) {
        named.push_back({name, std::nullopt});
    }
    return CreateFilesystems(poolPath, named);
}

MethodOutcome<std::vector<CreatedFilesystem>> SimModel::CreateFilesystems(
    std::string_view poolPath, const std::vector<FilesystemSpec>& specs) {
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
    const FilesystemSpec& spec = specs.front();
    if (auto problem = NameProblem(spec.name)) {
        return Refused<Result>(ReturnCode::Error, EngineText(std::move(*problem)));
    }
    if (const auto existing = pool->filesystems.find(spec.name);
        existing != pool->filesystems.end()) {
        if (!Newer()) {
            return Refused<Result>(ReturnCode::AlreadyExists, spec.name);
        }
        const FilesystemRecord& filesystem = filesystems_.at(existing->second);
        const std::uint64_t asked = spec.sizeBytes.value_or(DefaultFilesystemSizeBytes);
        if (generation_ == ApiGeneration::V3 && asked != filesystem.sizeBytes) {
            return Refused<Result>(
                ReturnCode::Error,
                fmt::format("Size {} sectors of filesystem {} to be created conflicts with size "
                            "{} sectors for existing filesystem",
                            asked / SectorBytes, spec.name, filesystem.sizeBytes / SectorBytes));
        }
        return Succeeded(Result{});
    }
    if (auto refusal = FilesystemRefusal(*pool, spec)) {
        return Refused<Result>(ReturnCode::Error, std::move(*refusal));
    }
    const ObjectNumber number =
        AddFilesystem(*naming_.NumberOf(poolPath), spec.name,
                      Newer() ? FilesystemMetadataBytes : FilesystemUsedBytes,
                      spec.sizeBytes.value_or(DefaultFilesystemSizeBytes));
    return Succeeded(Result{{naming_.PathOf(number), spec.name}});
}

std::optional<std::string> SimModel::FilesystemRefusal(const PoolRecord& pool,
                                                       const FilesystemSpec& spec) const {
    if (generation_ != ApiGeneration::V3) {
        return std::nullopt;
    }
    if (pool.filesystems.size() >= pool.filesystemLimit) {
        return fmt::format(
            "The pool limit of {} filesystems has already been reached; increase the filesystem "
            "limit on the pool to continue",
            pool.filesystemLimit);
    }
    if (spec.sizeBytes &&
        (*spec.sizeBytes % SectorBytes != 0 || *spec.sizeBytes < MinimumFilesystemSizeBytes)) {
        return fmt::format(
            "Requested size {} bytes of filesystem {} is not a multiple of {} bytes of at least "
            "{} bytes",
            *spec.sizeBytes, spec.name, SectorBytes, MinimumFilesystemSizeBytes);
    }
    return std::nullopt;
}

MethodOutcome<std::vector<std::string>> SimModel::DestroyFilesystems(
    std::string_view poolPath, const std::vector<std::string>& filesystemPaths) {
    using Result = std::vector<std::string>;
    PoolRecord* pool = MutablePool(poolPath);
    if (pool == nullptr) {
        return Refused<Result>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    const ObjectNumber poolNumber = *naming_.NumberOf(poolPath);
    Result destroyed;
    for (const std::string& path : filesystemPaths) {
        const std::optional<ObjectNumber> number = naming_.NumberOf(path);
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
    const ObjectNumber poolNumber = *naming_.NumberOf(poolPath);
    const FilesystemRecord* origin =
        FindFilesystem(naming_.NumberOf(originPath).value_or(ObjectNumber(-1)));
    if (origin == nullptr || origin->pool != poolNumber) {
        return Refused(
            ReturnCode::InternalError,
            fmt::format("no filesystem at object path {} in pool {}", originPath, pool->name),
            noSnapshot);
    }
    if (auto problem = NameProblem(snapshotName)) {
        return Refused(ReturnCode::Error, EngineText(std::move(*problem)), noSnapshot);
    }
    const std::string name(snapshotName);
    if (pool->filesystems.count(name) != 0) {
        if (Newer()) {
            return Succeeded(noSnapshot);
        }
        return Refused(ReturnCode::AlreadyExists, name, noSnapshot);
    }
    if (auto refusal = FilesystemRefusal(*pool, {name, std::nullopt})) {
        return Refused(ReturnCode::Error, std::move(*refusal), noSnapshot);
    }
    const std::string originUuid = origin->uuid;
    const ObjectNumber number =
        AddFilesystem(poolNumber, name, origin->usedBytes, origin->sizeBytes);
    if (Newer()) {
        filesystems_.at(number).originUuid = originUuid;
    }
    return Succeeded(naming_.PathOf(number));
}

MethodOutcome<std::vector<std::string>> SimModel::AddDataDevs(
    std::string_view poolPath, const std::vector<std::string>& devices) {
    return AddDevs(poolPath, devices, BlockDevTier::Data);
}

MethodOutcome<std::vector<std::string>> SimModel::AddCacheDevs(
    std::string_view poolPath, const std::vector<std::string>& devices) {
    return AddDevs(poolPath, devices, BlockDevTier::Cache);
}

MethodOutcome<std::vector<std::string>> SimModel::InitCache(
    std::string_view poolPath, const std::vector<std::string>& devices) {
    using Result = std::vector<std::string>;
    PoolRecord* pool = MutablePool(poolPath);
    if (pool == nullptr) {
        return Refused<Result>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    if (!PoolHasCache(*pool)) {
        if (WithoutDuplicates(devices).empty()) {
            return Refused<Result>(
                ReturnCode::Error,
                EngineText("At least one device is required to initialize a cache."));
        }
        return AddDevs(poolPath, devices, BlockDevTier::Cache);
    }
    const std::vector<std::string> held = DevnodesOf(*pool, BlockDevTier::Cache);
    const std::set<std::string> heldSet(held.begin(), held.end());
    const std::set<std::string> askedSet(devices.begin(), devices.end());
    if (heldSet == askedSet) {
        return Succeeded(Result{});
    }
    return Refused<Result>(
        ReturnCode::Error,
        EngineText(
            fmt::format("The cache of pool {} is already initialized with the devices ({}); "
                        "the request names the devices ({})",
                        pool->name, Joined(held),
                        Joined(std::vector<std::string>(askedSet.begin(), askedSet.end())))));
}

MethodOutcome<std::vector<std::string>> SimModel::ExtendCache(
    std::string_view poolPath, const std::vector<std::string>& devices) {
    using Result = std::vector<std::string>;
    PoolRecord* pool = MutablePool(poolPath);
    if (pool == nullptr) {
        return Refused<Result>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    if (!PoolHasCache(*pool)) {
        return Refused<Result>(
            ReturnCode::Error,
            EngineText(fmt::format("No cache has been initialized for pool with UUID {} and name "
                                   "{}; it is therefore impossible to add additional devices to "
                                   "the cache",
                                   HyphenatedUuid(pool->uuid), pool->name)));
    }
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
        return Refused<bool>(ReturnCode::Error, EngineText(std::move(*problem)));
    }
    if (PoolNamed(name)) {
        return NameTaken(std::string(name));
    }
    poolNames_.erase(pool->name);
    pool->name = std::string(name);
    poolNames_.emplace(pool->name, *naming_.NumberOf(poolPath));
    return Succeeded(true);
}

MethodOutcome<bool> SimModel::SetFilesystemName(std::string_view filesystemPath,
                                                std::string_view name) {
    const std::optional<ObjectNumber> number = naming_.NumberOf(filesystemPath);
    FilesystemRecord* const found = RecordAt(filesystems_, number);
    if (found == nullptr) {
        return Refused<bool>(ReturnCode::InternalError,
                             fmt::format("no filesystem at object path {}", filesystemPath));
    }
    FilesystemRecord& filesystem = *found;
    if (filesystem.name == name) {
        return Succeeded(false);
    }
    if (auto problem = NameProblem(name)) {
        return Refused<bool>(ReturnCode::Error, EngineText(std::move(*problem)));
    }
    PoolRecord& pool = pools_.at(filesystem.pool);
    const std::string newName(name);
    if (pool.filesystems.count(newName) != 0) {
        return NameTaken(newName);
    }
    pool.filesystems.erase(filesystem.name);
    pool.filesystems.emplace(newName, *number);
    filesystem.name = newName;
    return Succeeded(true);
}

MethodOutcome<bool> SimModel::SetBlockDevUserInfo(std::string_view blockDevPath,
                                                  std::string_view id) {
    BlockDevRecord* const blockDev = RecordAt(blockDevs_, naming_.NumberOf(blockDevPath));
    if (blockDev == nullptr) {
        return Refused<bool>(ReturnCode::InternalError,
                             fmt::format("no block device at object path {}", blockDevPath));
    }
    if (blockDev->userInfo == id) {
        return Succeeded(false);
    }
    blockDev->userInfo = std::string(id);
    return Succeeded(true);
}

void SimModel::SetFilesystemLimit(ObjectNumber pool, std::uint64_t limit) {
    pools_.at(pool).filesystemLimit = limit;
}

void SimModel::SetBlockDevState(ObjectNumber blockDev, BlockDevState state) {
    blockDevs_.at(blockDev).state = state;
}

std::optional<ObjectNumber> SimModel::BlockDevOn(const std::string& devnode) const {
    const auto owner = deviceOwners_.find(devnode);
    if (owner == deviceOwners_.end()) {
        return std::nullopt;
    }
    return owner->second;
}

std::optional<ObjectKind> SimModel::KindOf(std::string_view path) const {
    if (path == naming_.ManagerPath()) {
        return ObjectKind::Manager;
    }
    const std::optional<ObjectNumber> number = naming_.NumberOf(path);
    const auto found = number ? kinds_.find(*number) : kinds_.end();
    if (found == kinds_.end()) {
        return std::nullopt;
    }
    return found->second;
}

const PoolRecord* SimModel::FindPool(ObjectNumber number) const {
    return RecordAt(pools_, number);
}

const FilesystemRecord* SimModel::FindFilesystem(ObjectNumber number) const {
    return RecordAt(filesystems_, number);
}

const BlockDevRecord* SimModel::FindBlockDev(ObjectNumber number) const {
    return RecordAt(blockDevs_, number);
}

std::uint64_t SimModel::PoolTotalSectors(const PoolRecord& pool) const {
    return PoolTotalBytes(pool) / SectorBytes;
}

std::uint64_t SimModel::PoolUsedSectors(const PoolRecord& pool) const {
    return PoolUsedBytes(pool) / SectorBytes;
}

std::uint64_t SimModel::PoolTotalBytes(const PoolRecord& pool) const {
    std::uint64_t bytes = 0;
    for (ObjectNumber number : pool.blockDevs) {
        const BlockDevRecord& blockDev = blockDevs_.at(number);
        if (blockDev.tier == BlockDevTier::Data) {
            bytes += blockDev.sizeBytes;
        }
    }
    return bytes;
}

std::uint64_t SimModel::PoolUsedBytes(const PoolRecord& pool) const {
    std::uint64_t bytes = 0;
    if (Newer()) {
        bytes +=
            PoolMetadataBytes + BlockDevMetadataBytes * DevnodesOf(pool, BlockDevTier::Data).size();
    }
    for (const auto& [name, number] : pool.filesystems) {
        bytes += filesystems_.at(number).usedBytes;
    }
    return bytes;
}

bool SimModel::PoolHasCache(const PoolRecord& pool) const {
    return std::any_of(pool.blockDevs.begin(), pool.blockDevs.end(), [this](ObjectNumber number) {
        return blockDevs_.at(number).tier == BlockDevTier::Cache;
    });
}

std::string SimModel::FilesystemDevnode(const FilesystemRecord& filesystem) const {
    return fmt::format("{}/stratis/{}/{}", Newer() ? "/dev" : "", pools_.at(filesystem.pool).name,
                       filesystem.name);
}

PoolRecord* SimModel::MutablePool(std::string_view path) {
    return RecordAt(pools_, naming_.NumberOf(path));
}

std::optional<ObjectNumber> SimModel::PoolNamed(std::string_view name) const {
    const auto found = poolNames_.find(name);
    if (found == poolNames_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string SimModel::EngineText(std::string text) const {
    if (generation_ == ApiGeneration::V2) {
        return "Engine error: " + text;
    }
    return text;
}

MethodOutcome<bool> SimModel::NameTaken(std::string name) const {
    if (generation_ == ApiGeneration::V3) {
        return Refused<bool>(ReturnCode::Error,
                             fmt::format("Entry with name {} already exists", name));
    }
    return Refused<bool>(ReturnCode::AlreadyExists, EngineText(std::move(name)));
}

std::vector<std::string> SimModel::DevnodesOf(const PoolRecord& pool, BlockDevTier tier) const {
    std::vector<std::string> devnodes;
    for (ObjectNumber number : pool.blockDevs) {
        const BlockDevRecord& blockDev = blockDevs_.at(number);
        if (blockDev.tier == tier) {
            devnodes.push_back(blockDev.devnode);
        }
    }
    return devnodes;
}

ObjectNumber SimModel::NextNumber() {
    return nextNumber_++;
}

bool SimModel::RandomFailureDue() {
    if (failureDenominator_ == 0) {
        return false;
    }
    std::uniform_int_distribution<std::uint32_t> die(0, failureDenominator_ - 1);
    return die(random_) == 0;
}

std::optional<std::string> SimModel::DevicesRefusal(const std::vector<std::string>& devices,
                                                    std::optional<ObjectNumber> joining) const {
    if (!Newer()) {
        // 1.x looks at one device after the other.
        for (const std::string& device : devices) {
            if (auto refusal = InOtherPoolsRefusal({device}, joining)) {
                return refusal;
            }
            if (deviceOwners_.count(device) == 0) {
                if (auto refusal = UnusableDeviceRefusal(device)) {
                    return refusal;
                }
            }
        }
        return std::nullopt;
    }
    // The newer daemons first identify every device (a foreign signature fails there), then
    // refuse the devices of other pools together, then check the sizes of the new devices.
    for (const std::string& device : devices) {
        if (deviceOwners_.count(device) == 0 && devices_.SignatureOf(device) != nullptr) {
            return UnusableDeviceRefusal(device);
        }
    }
    if (auto refusal = InOtherPoolsRefusal(devices, joining)) {
        return refusal;
    }
    for (const std::string& device : devices) {
        if (deviceOwners_.count(device) == 0) {
            if (auto refusal = UnusableDeviceRefusal(device)) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> SimModel::InOtherPoolsRefusal(
    const std::vector<std::string>& devices, std::optional<ObjectNumber> joining) const {
    // The pools in the order they are first named, each with its devices in the order given.
    std::vector<std::pair<ObjectNumber, std::vector<std::string>>> others;
    for (const std::string& device : devices) {
        const auto owner = deviceOwners_.find(device);
        if (owner == deviceOwners_.end()) {
            continue;
        }
        const ObjectNumber pool = blockDevs_.at(owner->second).pool;
        if (pool == joining) {
            continue;
        }
        if (!Newer()) {
            return fmt::format("Device {} already belongs to Stratis pool {}", device,
                               pools_.at(pool).uuid);
        }
        auto entry = std::find_if(others.begin(), others.end(),
                                  [pool](const auto& other) { return other.first == pool; });
        if (entry == others.end()) {
            entry = others.insert(others.end(), {pool, {}});
        }
        entry->second.push_back(device);
    }
    if (others.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> groups;
    for (const auto& [pool, paths] : others) {
        groups.push_back(fmt::format("devices ({}) appear to belong to Stratis pool with UUID {}",
                                     Joined(paths), HyphenatedUuid(pools_.at(pool).uuid)));
    }
    return EngineText(
        fmt::format("Some devices specified appear to be already in use by other Stratis pools: {}",
                    fmt::join(groups, "; ")));
}

std::optional<std::string> SimModel::UnusableDeviceRefusal(const std::string& device) const {
    if (const std::string* signature = devices_.SignatureOf(device)) {
        if (!Newer()) {
            return fmt::format("Device {} has an existing signature {}", device, *signature);
        }
        return EngineText(fmt::format(
            "udev information indicates that device {} is a block device which appears to be "
            "owned",
            device));
    }
    const std::uint64_t size = devices_.SizeOf(device);
    if (size < MinimumDeviceBytes) {
        if (!Newer()) {
            return fmt::format("{} too small, minimum {} bytes", device, MinimumDeviceBytes);
        }
        return EngineText(
            fmt::format("Device {} is {} bytes which is smaller than the minimum required size "
                        "for a Stratis blockdev, {} bytes",
                        device, size, MinimumDeviceBytes));
    }
    return std::nullopt;
}

std::optional<std::string> SimModel::OtherTierRefusal(ObjectNumber pool,
                                                      const std::vector<std::string>& devices,
                                                      BlockDevTier tier) const {
    std::vector<std::string> inOtherTier;
    for (const std::string& device : devices) {
        const auto owner = deviceOwners_.find(device);
        if (owner != deviceOwners_.end() && blockDevs_.at(owner->second).pool == pool &&
            blockDevs_.at(owner->second).tier != tier) {
            inOtherTier.push_back(device);
        }
    }
    if (inOtherTier.empty()) {
        return std::nullopt;
    }
    const bool cache = tier == BlockDevTier::Cache;
    return EngineText(fmt::format(
        "Devices ({}) appear to be already in use by this pool which has UUID {}, but in the {} "
        "tier not the {} tier",
        Joined(inOtherTier), HyphenatedUuid(pools_.at(pool).uuid), cache ? "data" : "cache",
        cache ? "cache" : "data"));
}

std::vector<std::string> SimModel::AddBlockDevs(ObjectNumber pool,
                                                const std::vector<std::string>& devices,
                                                BlockDevTier tier) {
    std::vector<std::string> paths;
    for (const std::string& device : devices) {
        const ObjectNumber number = NextNumber();
        BlockDevRecord& blockDev = blockDevs_[number];
        blockDev.pool = pool;
        blockDev.devnode = device;
        blockDev.uuid = RandomUuidText(random_);
        blockDev.tier = tier;
        blockDev.sizeBytes = devices_.SizeOf(device);
        blockDev.initializationTime = static_cast<std::uint64_t>(clock_());
        blockDev.state = devices_.FailureOf(device).value_or(BlockDevState::InUse);
        kinds_.emplace(number, ObjectKind::BlockDev);
        deviceOwners_.emplace(device, number);
        pools_.at(pool).blockDevs.push_back(number);
        paths.push_back(naming_.PathOf(number));
    }
    return paths;
}

MethodOutcome<std::vector<std::string>> SimModel::AddDevs(std::string_view poolPath,
                                                          const std::vector<std::string>& devices,
                                                          BlockDevTier tier) {
    using Result = std::vector<std::string>;
    if (MutablePool(poolPath) == nullptr) {
        return Refused<Result>(ReturnCode::InternalError, NoPoolAt(poolPath));
    }
    const ObjectNumber pool = *naming_.NumberOf(poolPath);
    const std::vector<std::string> unique = WithoutDuplicates(devices);
    if (auto refusal = DevicesRefusal(unique, pool)) {
        return Refused<Result>(ReturnCode::Error, std::move(*refusal));
    }
    if (Newer()) {
        if (auto refusal = OtherTierRefusal(pool, unique, tier)) {
            return Refused<Result>(ReturnCode::Error, std::move(*refusal));
        }
    }
    std::vector<std::string> joining;
    for (const std::string& device : unique) {
        if (deviceOwners_.count(device) == 0) {
            joining.push_back(device);
        }
    }
    return Succeeded(AddBlockDevs(pool, joining, tier));
}

ObjectNumber SimModel::AddFilesystem(ObjectNumber pool, const std::string& name,
                                     std::uint64_t usedBytes, std::uint64_t sizeBytes) {
    const ObjectNumber number = NextNumber();
    FilesystemRecord& filesystem = filesystems_[number];
    filesystem.pool = pool;
    filesystem.name = name;
    filesystem.uuid = RandomUuidText(random_);
    filesystem.created = Rfc3339UtcText(clock_());
    filesystem.usedBytes = usedBytes;
    filesystem.sizeBytes = sizeBytes;
    kinds_.emplace(number, ObjectKind::Filesystem);
    pools_.at(pool).filesystems.emplace(name, number);
    return number;
}

}  // namespace PoolbridgeSim
