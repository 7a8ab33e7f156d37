// SPDX-License-Identifier: MIT
#include "ObjectProperties.h"

#include <array>

#include "StratisNames.h"

namespace PoolbridgeSim {
namespace {

// Pool State 2 Running, ExtendState 2 Good, SpaceState 1 Good.
constexpr std::uint16_t PoolRunning = 2;
constexpr std::uint16_t PoolExtendGood = 2;
constexpr std::uint16_t PoolSpaceGood = 1;
// The pool metadata format the 3.8 daemon writes for a new pool.
constexpr std::uint64_t PoolMetadataVersion = 2;

// 1.x signals the changes of names and states only.
constexpr std::array<PropertySpec, 1> ManagerSchema{{
    {"Version", "s", Property::Version, Emits::Const},
}};

constexpr std::array<PropertySpec, 7> PoolSchema{{
    {"Name", "s", Property::PoolName, Emits::True},
    {"Uuid", "s", Property::PoolUuid, Emits::False},
    {"TotalPhysicalSize", "s", Property::PoolTotalSectors, Emits::False},
    {"TotalPhysicalUsed", "s", Property::PoolUsedSectors, Emits::False},
    {"State", "q", Property::PoolState, Emits::True},
    {"ExtendState", "q", Property::PoolExtendState, Emits::True},
    {"SpaceState", "q", Property::PoolSpaceState, Emits::True},
}};

constexpr std::array<PropertySpec, 6> FilesystemSchema{{
    {"Name", "s", Property::FilesystemName, Emits::True},
    {"Uuid", "s", Property::FilesystemUuid, Emits::False},
    {"Pool", "o", Property::FilesystemPool, Emits::False},
    {"Devnode", "s", Property::FilesystemDevnode, Emits::False},
    {"Used", "s", Property::FilesystemUsedBytes, Emits::False},
    {"Created", "s", Property::FilesystemCreated, Emits::False},
}};

constexpr std::array<PropertySpec, 9> BlockDevSchema{{
    {"Devnode", "s", Property::BlockDevDevnode, Emits::False},
    {"Uuid", "s", Property::BlockDevUuid, Emits::False},
    {"Pool", "o", Property::BlockDevPool, Emits::False},
    {"Tier", "q", Property::BlockDevTier, Emits::False},
    {"TotalPhysicalSize", "s", Property::BlockDevTotalSectors, Emits::False},
    {"State", "q", Property::BlockDevState, Emits::True},
    {"HardwareInfo", "s", Property::BlockDevHardwareInfo, Emits::False},
    {"UserInfo", "s", Property::BlockDevUserInfo, Emits::False},
    {"InitializationTime", "t", Property::BlockDevInitializationTime, Emits::False},
}};

OptionalText Known(std::string text) {
    return {true, std::move(text)};
}

// Empty texts are what the daemon does not know.
OptionalText KnownUnlessEmpty(const std::string& text) {
    return {!text.empty(), text};
}

PropertyValue PoolValue(const SimModel& model, const PoolRecord& pool, Property property) {
    switch (property) {
        case Property::PoolName:
            return pool.name;
        case Property::PoolUuid:
            return pool.uuid;
        case Property::PoolTotalSectors:
            return std::to_string(model.PoolTotalSectors(pool));
        case Property::PoolUsedSectors:
            return std::to_string(model.PoolUsedSectors(pool));
        case Property::PoolState:
            return PoolRunning;
        case Property::PoolExtendState:
            return PoolExtendGood;
        case Property::PoolSpaceState:
            return PoolSpaceGood;
        case Property::PoolEncrypted:
        case Property::PoolNoAllocSpace:
            return false;
        case Property::PoolOverprovisioning:
            return true;
        case Property::PoolAvailableActions:
            return std::string("fully_operational");
        case Property::PoolHasCache:
            return model.PoolHasCache(pool);
        case Property::PoolTotalBytes:
            return std::to_string(model.PoolTotalBytes(pool));
        case Property::PoolUsedBytes:
        case Property::PoolAllocatedBytes:
            return std::to_string(model.PoolUsedBytes(pool));
        case Property::PoolUsedBytesKnown:
            return Known(std::to_string(model.PoolUsedBytes(pool)));
        case Property::PoolFilesystemLimit:
            return pool.filesystemLimit;
        case Property::PoolUnencrypted:
            return TextInVariant{"Unencrypted"};
        case Property::PoolMetadataVersion:
            return PoolMetadataVersion;
        case Property::PoolVolumeKeyLoaded:
            return BoolInVariant{false};
        default:
            return EmptyValue{};
    }
}

PropertyValue FilesystemValue(const SimModel& model, const FilesystemRecord& filesystem,
                              Property property) {
    switch (property) {
        case Property::FilesystemName:
            return filesystem.name;
        case Property::FilesystemUuid:
            return filesystem.uuid;
        case Property::FilesystemPool:
            return ObjectPathValue{model.Naming().PathOf(filesystem.pool)};
        case Property::FilesystemDevnode:
            return model.FilesystemDevnode(filesystem);
        case Property::FilesystemUsedBytes:
            return std::to_string(filesystem.usedBytes);
        case Property::FilesystemUsedBytesKnown:
            return Known(std::to_string(filesystem.usedBytes));
        case Property::FilesystemCreated:
            return filesystem.created;
        case Property::FilesystemSizeBytes:
            return std::to_string(filesystem.sizeBytes);
        case Property::FilesystemOrigin:
            return KnownUnlessEmpty(filesystem.originUuid);
        case Property::FilesystemMergeScheduled:
            return false;
        default:
            return EmptyValue{};
    }
}

PropertyValue BlockDevValue(const SimModel& model, const BlockDevRecord& blockDev,
                            Property property) {
    switch (property) {
        case Property::BlockDevDevnode:
        case Property::BlockDevPhysicalPath:
            return blockDev.devnode;
        case Property::BlockDevUuid:
            return blockDev.uuid;
        case Property::BlockDevPool:
            return ObjectPathValue{model.Naming().PathOf(blockDev.pool)};
        case Property::BlockDevTier:
            return static_cast<std::uint16_t>(blockDev.tier);
        case Property::BlockDevTotalSectors:
            return std::to_string(blockDev.sizeBytes / SectorBytes);
        case Property::BlockDevTotalBytes:
            return std::to_string(blockDev.sizeBytes);
        case Property::BlockDevState:
            return static_cast<std::uint16_t>(blockDev.state);
        case Property::BlockDevHardwareInfo:
            return blockDev.hardwareInfo;
        case Property::BlockDevHardwareInfoKnown:
            return KnownUnlessEmpty(blockDev.hardwareInfo);
        case Property::BlockDevUserInfo:
            return blockDev.userInfo;
        case Property::BlockDevUserInfoKnown:
            return KnownUnlessEmpty(blockDev.userInfo);
        case Property::BlockDevInitializationTime:
            return blockDev.initializationTime;
        default:
            return EmptyValue{};
    }
}

}  // namespace

const char* InterfaceOf(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Manager:
            return ManagerInterface;
        case ObjectKind::Pool:
            return PoolInterface;
        case ObjectKind::Filesystem:
            return FilesystemInterface;
        case ObjectKind::BlockDev:
            return BlockDevInterface;
    }
    return ManagerInterface;
}

std::span<const PropertySpec> PropertySchema(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Manager:
            return ManagerSchema;
        case ObjectKind::Pool:
            return PoolSchema;
        case ObjectKind::Filesystem:
            return FilesystemSchema;
        case ObjectKind::BlockDev:
            return BlockDevSchema;
    }
    return {};
}

PropertyValue ValueOf(const SimModel& model, std::string_view path, Property property) {
    const std::optional<ObjectKind> kind = model.KindOf(path);
    if (!kind) {
        return EmptyValue{};
    }
    return ValueOf(model, *kind, model.Naming().NumberOf(path).value_or(0), property);
}

PropertyValue ValueOf(const SimModel& model, ObjectKind kind, ObjectNumber number,
                      Property property) {
    switch (kind) {
        case ObjectKind::Manager:
            if (property == Property::Version) {
                return std::string(NamesOf(model.Generation()).version);
            }
            return EmptyValue{};
        case ObjectKind::Pool:
            return PoolValue(model, *model.FindPool(number), property);
        case ObjectKind::Filesystem:
            return FilesystemValue(model, *model.FindFilesystem(number), property);
        case ObjectKind::BlockDev:
            return BlockDevValue(model, *model.FindBlockDev(number), property);
    }
    return EmptyValue{};
}

std::vector<PropertyValue> PropertyValues(const SimModel& model, const std::string& path) {
    const std::optional<ObjectKind> kind = model.KindOf(path);
    if (!kind) {
        return {};
    }
    return PropertyValues(model, path, PropertySchema(*kind));
}

std::vector<PropertyValue> PropertyValues(const SimModel& model, std::string_view path,
                                          std::span<const PropertySpec> schema) {
    if (!model.KindOf(path)) {
        return {};
    }
    std::vector<PropertyValue> values;
    values.reserve(schema.size());
    for (const PropertySpec& spec : schema) {
        values.push_back(ValueOf(model, path, spec.property));
    }
    return values;
}

}  // namespace PoolbridgeSim
