#include "ObjectProperties.h"

#include <array>

#include "StratisNames.h"

namespace PoolbridgeSim {
namespace {

// Pool State 2 Running, ExtendState 2 Good, SpaceState 1 Good; block device State 4 InUse.
constexpr std::uint16_t kPoolRunning = 2;
constexpr std::uint16_t kPoolExtendGood = 2;
constexpr std::uint16_t kPoolSpaceGood = 1;
constexpr std::uint16_t kBlockDevInUse = 4;

constexpr std::array<PropertySpec, 1> kManagerSchema{{{"Version", "s"}}};

constexpr std::array<PropertySpec, 7> kPoolSchema{{
    {"Name", "s"},
    {"Uuid", "s"},
    {"TotalPhysicalSize", "s"},
    {"TotalPhysicalUsed", "s"},
    {"State", "q"},
    {"ExtendState", "q"},
    {"SpaceState", "q"},
}};

constexpr std::array<PropertySpec, 6> kFilesystemSchema{{
    {"Name", "s"},
    {"Uuid", "s"},
    {"Pool", "o"},
    {"Devnode", "s"},
    {"Used", "s"},
    {"Created", "s"},
}};

constexpr std::array<PropertySpec, 9> kBlockDevSchema{{
    {"Devnode", "s"},
    {"Uuid", "s"},
    {"Pool", "o"},
    {"Tier", "q"},
    {"TotalPhysicalSize", "s"},
    {"State", "q"},
    {"HardwareInfo", "s"},
    {"UserInfo", "s"},
    {"InitializationTime", "t"},
}};

std::vector<PropertyValue> PoolValues(SimModel const& model, PoolRecord const& pool) {
    return {pool.name,
            pool.uuid,
            std::to_string(model.PoolTotalSectors(pool)),
            std::to_string(model.PoolUsedSectors(pool)),
            kPoolRunning,
            kPoolExtendGood,
            kPoolSpaceGood};
}

std::vector<PropertyValue> FilesystemValues(SimModel const& model,
                                            FilesystemRecord const& filesystem) {
    PoolRecord const& pool = *model.FindPool(filesystem.pool);
    return {filesystem.name,
            filesystem.uuid,
            ObjectPathValue{ObjectPathOf(filesystem.pool)},
            "/stratis/" + pool.name + "/" + filesystem.name,
            std::to_string(filesystem.usedBytes),
            filesystem.created};
}

std::vector<PropertyValue> BlockDevValues(BlockDevRecord const& blockDev) {
    return {blockDev.devnode,
            blockDev.uuid,
            ObjectPathValue{ObjectPathOf(blockDev.pool)},
            static_cast<std::uint16_t>(blockDev.tier),
            std::to_string(blockDev.sizeBytes / kSectorBytes),
            kBlockDevInUse,
            blockDev.hardwareInfo,
            blockDev.userInfo,
            blockDev.initializationTime};
}

}  // namespace

const char* InterfaceOf(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Manager:
            return kManagerInterface;
        case ObjectKind::Pool:
            return kPoolInterface;
        case ObjectKind::Filesystem:
            return kFilesystemInterface;
        case ObjectKind::BlockDev:
            return kBlockDevInterface;
    }
    return kManagerInterface;
}

std::span<const PropertySpec> PropertySchema(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Manager:
            return kManagerSchema;
        case ObjectKind::Pool:
            return kPoolSchema;
        case ObjectKind::Filesystem:
            return kFilesystemSchema;
        case ObjectKind::BlockDev:
            return kBlockDevSchema;
    }
    return {};
}

std::vector<PropertyValue> PropertyValues(SimModel const& model, std::string const& path) {
    const std::optional<ObjectKind> kind = model.KindOf(path);
    if (!kind) {
        return {};
    }
    if (*kind == ObjectKind::Manager) {
        return {std::string(kDaemonVersion)};
    }
    const ObjectNumber number = *ObjectNumberOf(path);
    switch (*kind) {
        case ObjectKind::Pool:
            return PoolValues(model, *model.FindPool(number));
        case ObjectKind::Filesystem:
            return FilesystemValues(model, *model.FindFilesystem(number));
        case ObjectKind::BlockDev:
            return BlockDevValues(*model.FindBlockDev(number));
        case ObjectKind::Manager:
            break;
    }
    return {};
}

}  // namespace PoolbridgeSim
