// SPDX-License-Identifier: MIT
#include "ApiSurface.h"

#include <fmt/format.h>

namespace PoolbridgeSim {
namespace {

using Properties = std::vector<PropertySpec>;

std::size_t IndexOf(ObjectKind kind) {
    return static_cast<std::size_t>(kind);
}

Properties Joined(Properties first, const Properties& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string InterfaceName(const char* prefix, const char* kind, int revision) {
    if (revision < 0) {
        return fmt::format("{}.{}", prefix, kind);
    }
    return fmt::format("{}.{}.r{}", prefix, kind, revision);
}

// 2.4.4: the base interfaces (revision -1 here) and the revisions each kind has.
std::array<std::vector<InterfaceSpec>, 4> Generation2() {
    const char* prefix = NamesOf(ApiGeneration::V2).interfacePrefix;
    const Properties version{{"Version", "s", Property::Version, Emits::Const}};
    const Properties pool{{"Name", "s", Property::PoolName, Emits::True},
                          {"Uuid", "s", Property::PoolUuid, Emits::Const}};
    const Properties encrypted{{"Encrypted", "b", Property::PoolEncrypted, Emits::Const}};
    const Properties filesystem{{"Devnode", "s", Property::FilesystemDevnode, Emits::Invalidates},
                                {"Name", "s", Property::FilesystemName, Emits::True},
                                {"Pool", "o", Property::FilesystemPool, Emits::Const},
                                {"Uuid", "s", Property::FilesystemUuid, Emits::Const},
                                {"Created", "s", Property::FilesystemCreated, Emits::Const}};
    const Properties blockDev{
        {"Devnode", "s", Property::BlockDevDevnode, Emits::Const},
        {"HardwareInfo", "(bs)", Property::BlockDevHardwareInfoKnown, Emits::Const},
        {"InitializationTime", "t", Property::BlockDevInitializationTime, Emits::Const},
        {"Pool", "o", Property::BlockDevPool, Emits::Const},
        {"Tier", "q", Property::BlockDevTier, Emits::False},
        {"UserInfo", "(bs)", Property::BlockDevUserInfoKnown, Emits::False},
        {"Uuid", "s", Property::BlockDevUuid, Emits::Const}};
    const Properties physicalPath{
        {"PhysicalPath", "s", Property::BlockDevPhysicalPath, Emits::Const}};

    // The keys of FetchProperties; the emission column does not apply to them.
    const Properties poolSizes{{"TotalPhysicalSize", "s", Property::PoolTotalBytes, Emits::False},
                               {"TotalPhysicalUsed", "s", Property::PoolUsedBytes, Emits::False}};
    const Properties poolKeyed =
        Joined(poolSizes, {{"HasCache", "b", Property::PoolHasCache, Emits::False},
                           {"KeyDescription", "(bs)", Property::Unset, Emits::False}});
    const Properties poolClevis =
        Joined(poolKeyed, {{"ClevisInfo", "(b(ss))", Property::Unset, Emits::False}});
    const Properties filesystemSizes{{"Used", "s", Property::FilesystemUsedBytes, Emits::False}};
    const Properties blockDevSizes{
        {"TotalPhysicalSize", "s", Property::BlockDevTotalBytes, Emits::False}};
    const Properties managerKeys{{"KeyList", "as", Property::Unset, Emits::False},
                                 {"LockedPoolUuids", "as", Property::Unset, Emits::False}};
    const Properties managerLocked =
        Joined(managerKeys, {{"LockedPools", "a{ss}", Property::Unset, Emits::False}});
    const Properties managerLockedDevices = Joined(
        managerLocked, {{"LockedPoolsWithDevs", "a{sa{sv}}", Property::Unset, Emits::False}});

    auto fetch = [prefix](int revision, Properties keys) {
        return InterfaceSpec{InterfaceName(prefix, "FetchProperties", revision),
                             MethodSet::FetchProperties,
                             {},
                             true,
                             std::move(keys)};
    };
    auto fetchAll = [&fetch](const Properties& base, const Properties& r1, const Properties& r3) {
        return std::vector<InterfaceSpec>{fetch(-1, base), fetch(1, r1), fetch(2, r1), fetch(3, r3),
                                          fetch(4, r3)};
    };
    auto plain = [prefix](const char* kind, int revision, MethodSet methods,
                          Properties properties) {
        return InterfaceSpec{
            InterfaceName(prefix, kind, revision), methods, std::move(properties), false, {}};
    };

    std::array<std::vector<InterfaceSpec>, 4> interfaces;
    interfaces[IndexOf(ObjectKind::Manager)] = {
        plain("Manager", -1, MethodSet::Manager2Base, version),
        plain("Manager", 1, MethodSet::Manager2Keyed, version),
        plain("Manager", 2, MethodSet::Manager2Keyed, version),
        plain("Manager", 3, MethodSet::Manager2Keyed, version),
        plain("Manager", 4, MethodSet::Manager2Clevis, version),
        fetch(1, managerKeys),
        fetch(2, managerLocked),
        fetch(3, managerLocked),
        fetch(4, managerLockedDevices),
    };
    interfaces[IndexOf(ObjectKind::Pool)] = {
        plain("pool", -1, MethodSet::Pool2Base, pool),
        plain("pool", 1, MethodSet::Pool2Revised, Joined(pool, encrypted)),
        plain("pool", 3, MethodSet::Pool2Revised, Joined(pool, encrypted)),
        plain("pool", 4, MethodSet::Pool2Revised, Joined(pool, encrypted)),
    };
    interfaces[IndexOf(ObjectKind::Filesystem)] = {
        plain("filesystem", -1, MethodSet::FilesystemNewer, filesystem),
        plain("filesystem", 4, MethodSet::FilesystemNewer, filesystem),
    };
    interfaces[IndexOf(ObjectKind::BlockDev)] = {
        plain("blockdev", -1, MethodSet::BlockDevNewer, blockDev),
        plain("blockdev", 2, MethodSet::BlockDevNewer, Joined(blockDev, physicalPath)),
        plain("blockdev", 4, MethodSet::BlockDevNewer, Joined(blockDev, physicalPath)),
    };
    for (auto [kind, sizes] : {std::pair{ObjectKind::Pool, &poolSizes},
                               std::pair{ObjectKind::Filesystem, &filesystemSizes},
                               std::pair{ObjectKind::BlockDev, &blockDevSizes}}) {
        const bool pools = kind == ObjectKind::Pool;
        for (InterfaceSpec& spec :
             fetchAll(*sizes, pools ? poolKeyed : *sizes, pools ? poolClevis : *sizes)) {
            interfaces[IndexOf(kind)].push_back(std::move(spec));
        }
    }
    return interfaces;
}

// 3.8.6: every kind has r0 to r8, each revision with the properties of the earlier ones
// unless a later one replaces them.
std::array<std::vector<InterfaceSpec>, 4> Generation3() {
    const char* prefix = NamesOf(ApiGeneration::V3).interfacePrefix;
    std::array<std::vector<InterfaceSpec>, 4> interfaces;
    for (int revision = 0; revision <= 8; ++revision) {
        Properties manager{{"Version", "s", Property::Version, Emits::Const}};
        manager.push_back({revision < 2 ? "LockedPools" : "StoppedPools", "a{sa{sv}}",
                           Property::Unset, Emits::True});
        const MethodSet managerMethods = revision < 5   ? MethodSet::Manager3Redundancy
                                         : revision < 8 ? MethodSet::Manager3Plain
                                                        : MethodSet::Manager3Tokens;

        Properties pool{
            {"Name", "s", Property::PoolName, Emits::True},
            {"Uuid", "s", Property::PoolUuid, Emits::Const},
            {"Encrypted", "b", Property::PoolEncrypted, Emits::Const},
            {"AvailableActions", "s", Property::PoolAvailableActions, Emits::True},
        };
        if (revision < 8) {
            pool.push_back({"KeyDescription", "(b(bs))", Property::Unset, Emits::True});
            pool.push_back({"ClevisInfo", "(b(b(ss)))", Property::Unset, Emits::True});
        } else {
            pool.push_back({"KeyDescriptions", "v", Property::PoolUnencrypted, Emits::True});
            pool.push_back({"ClevisInfos", "v", Property::PoolUnencrypted, Emits::True});
        }
        pool.insert(pool.end(),
                    {
                        {"HasCache", "b", Property::PoolHasCache, Emits::True},
                        {"AllocatedSize", "s", Property::PoolAllocatedBytes, Emits::True},
                        {"TotalPhysicalUsed", "(bs)", Property::PoolUsedBytesKnown, Emits::True},
                        {"TotalPhysicalSize", "s", Property::PoolTotalBytes, Emits::True},
                    });
        if (revision >= 1) {
            pool.insert(pool.end(),
                        {{"FsLimit", "t", Property::PoolFilesystemLimit, Emits::True},
                         {"Overprovisioning", "b", Property::PoolOverprovisioning, Emits::True},
                         {"NoAllocSpace", "b", Property::PoolNoAllocSpace, Emits::True}});
        }
        if (revision >= 8) {
            pool.insert(pool.end(),
                        {{"MetadataVersion", "t", Property::PoolMetadataVersion, Emits::Const},
                         {"FreeTokenSlots", "(by)", Property::Unset, Emits::True},
                         {"VolumeKeyLoaded", "v", Property::PoolVolumeKeyLoaded, Emits::False}});
        }
        const MethodSet poolMethods =
            revision < 6 ? MethodSet::Pool3Sized : MethodSet::Pool3Limited;

        Properties filesystem{
            {"Created", "s", Property::FilesystemCreated, Emits::Const},
            {"Devnode", "s", Property::FilesystemDevnode, Emits::Invalidates},
            {"Name", "s", Property::FilesystemName, Emits::True},
            {"Pool", "o", Property::FilesystemPool, Emits::Const},
            {"Size", "s", Property::FilesystemSizeBytes, Emits::True},
            {"Used", "(bs)", Property::FilesystemUsedBytesKnown, Emits::True},
            {"Uuid", "s", Property::FilesystemUuid, Emits::Const},
        };
        if (revision >= 6) {
            filesystem.push_back({"SizeLimit", "(bs)", Property::Unset, Emits::True});
        }
        if (revision >= 7) {
            filesystem.push_back({"Origin", "(bs)", Property::FilesystemOrigin, Emits::True});
            filesystem.push_back(
                {"MergeScheduled", "b", Property::FilesystemMergeScheduled, Emits::True});
        }

        Properties blockDev{
            {"Devnode", "s", Property::BlockDevDevnode, Emits::Const},
            {"HardwareInfo", "(bs)", Property::BlockDevHardwareInfoKnown, Emits::Const},
            {"InitializationTime", "t", Property::BlockDevInitializationTime, Emits::Const},
            {"Pool", "o", Property::BlockDevPool, Emits::Const},
            {"Tier", "q", Property::BlockDevTier, Emits::False},
            {"UserInfo", "(bs)", Property::BlockDevUserInfoKnown,
             revision < 3 ? Emits::False : Emits::True},
            {"Uuid", "s", Property::BlockDevUuid, Emits::Const},
            {"PhysicalPath", "s", Property::BlockDevPhysicalPath, Emits::Const},
            {"TotalPhysicalSize", "s", Property::BlockDevTotalBytes, Emits::True},
        };
        if (revision >= 3) {
            blockDev.push_back({"NewPhysicalSize", "(bs)", Property::Unset, Emits::True});
        }
        // From r3 on UserInfo is set with Properties.Set, which the simulator does not take.
        const MethodSet blockDevMethods = revision < 3 ? MethodSet::BlockDevNewer : MethodSet::None;

        auto add = [&](ObjectKind kind, const char* name, MethodSet methods,
                       Properties properties) {
            interfaces[IndexOf(kind)].push_back(
                {InterfaceName(prefix, name, revision), methods, std::move(properties), false, {}});
        };
        add(ObjectKind::Manager, "Manager", managerMethods, std::move(manager));
        add(ObjectKind::Pool, "pool", poolMethods, std::move(pool));
        add(ObjectKind::Filesystem, "filesystem", MethodSet::FilesystemNewer,
            std::move(filesystem));
        add(ObjectKind::BlockDev, "blockdev", blockDevMethods, std::move(blockDev));
    }
    return interfaces;
}

std::array<std::vector<InterfaceSpec>, 4> Generation1() {
    std::array<std::vector<InterfaceSpec>, 4> interfaces;
    const std::pair<ObjectKind, MethodSet> kinds[] = {
        {ObjectKind::Manager, MethodSet::Manager1},
        {ObjectKind::Pool, MethodSet::Pool1},
        {ObjectKind::Filesystem, MethodSet::Filesystem1},
        {ObjectKind::BlockDev, MethodSet::BlockDev1},
    };
    for (const auto& [kind, methods] : kinds) {
        const std::span<const PropertySpec> schema = PropertySchema(kind);
        interfaces[IndexOf(kind)].push_back(
            {InterfaceOf(kind), methods, Properties(schema.begin(), schema.end()), false, {}});
    }
    return interfaces;
}

}  // namespace

ApiSurface::ApiSurface(ApiGeneration generation)
    : generation_(generation),
      interfaces_(generation == ApiGeneration::V1   ? Generation1()
                  : generation == ApiGeneration::V2 ? Generation2()
                                                    : Generation3()) {}

std::span<const InterfaceSpec> ApiSurface::InterfacesOf(ObjectKind kind) const {
    return interfaces_[IndexOf(kind)];
}

const InterfaceSpec* ApiSurface::Find(ObjectKind kind, std::string_view interface) const {
    for (const InterfaceSpec& spec : interfaces_[IndexOf(kind)]) {
        if (spec.name == interface) {
            return &spec;
        }
    }
    return nullptr;
}

std::uint16_t ApiSurface::WireCode(ReturnCode code) const {
    if (generation_ == ApiGeneration::V3 && code != ReturnCode::Ok) {
        return static_cast<std::uint16_t>(ReturnCode::Error);
    }
    return static_cast<std::uint16_t>(code);
}

}  // namespace PoolbridgeSim
