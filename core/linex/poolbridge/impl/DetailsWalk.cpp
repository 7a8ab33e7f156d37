// SPDX-License-Identifier: MIT
#include "poolbridge/impl/DetailsWalk.h"

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DetailValues.h"
#include "poolbridge/impl/IterateDBusDict.h"
#include "poolbridge/impl/PoolMap.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {
namespace {

using PoolsByPath = PoolMap<StratisPoolDetails>;

bool Named(const char* name, const char* expected) noexcept {
    return std::strcmp(name, expected) == 0;
}

// A variant holding a string, or the pair (known, string) 3.x sends for values it may not
// know. `known` is false for (false, ...), whose text is not kept.
Common::Error ReadMaybeText(const DBusMessageIter& variant, std::string& text, bool& known) {
    DBusMessageIter iterator = variant;
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_VARIANT) {
        return UnexpectedVariantError();
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(&iterator, &inner);
    if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_STRUCT) {
        known = true;
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(text, variant);
    }
    DBusMessageIter member;
    dbus_message_iter_recurse(&inner, &member);
    if (dbus_message_iter_get_arg_type(&member) != DBUS_TYPE_BOOLEAN) {
        return UnexpectedValueError();
    }
    dbus_bool_t flag = FALSE;
    dbus_message_iter_get_basic(&member, &flag);
    const char* value = nullptr;
    if (!dbus_message_iter_next(&member)) {
        return UnexpectedValueError();
    }
    if (Common::Error read = ExtractFromDBusValue<DBUS_TYPE_STRING>(value, member); read.Failed()) {
        return read;
    }
    known = flag != FALSE;
    text = known ? value : "";
    return Common::SuccessError;
}

Common::Error ReadOptionalText(const DBusMessageIter& variant, std::optional<std::string>& text) {
    std::string value;
    bool known = false;
    if (Common::Error read = ReadMaybeText(variant, value, known); read.Failed()) {
        return read;
    }
    text = known ? std::optional<std::string>(std::move(value)) : std::nullopt;
    return Common::SuccessError;
}

Common::Error ReadOptionalNumber(const DBusMessageIter& variant, std::optional<uint16_t>& number) {
    uint16_t value = 0;
    if (Common::Error read = ExtractFromDBusVariant<DBUS_TYPE_UINT16>(value, variant);
        read.Failed()) {
        return read;
    }
    number = value;
    return Common::SuccessError;
}

Common::Error ReadUnixTime(const DBusMessageIter& variant, std::optional<uint64_t>& time) {
    DBusMessageIter iterator = variant;
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_VARIANT) {
        return UnexpectedVariantError();
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(&iterator, &inner);
    if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_UINT64) {
        return UnexpectedValueError();
    }
    dbus_uint64_t value = 0;
    dbus_message_iter_get_basic(&inner, &value);
    time = value;
    return Common::SuccessError;
}

Common::Error ReadText(const DBusMessageIter& variant, std::string& text) {
    bool known = false;
    return ReadMaybeText(variant, text, known);
}

Common::Error ReadPoolProperty(StratisPoolDetails& pool, const char* property,
                               const DBusMessageIter& value) {
    if (Named(property, "Uuid")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(pool.Uuid, value);
    }
    if (Named(property, "Name")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(pool.Name, value);
    }
    if (Named(property, "TotalPhysicalSize")) {
        return ReadText(value, pool.TotalPhysicalSize);
    }
    if (Named(property, "TotalPhysicalUsed")) {
        return ReadText(value, pool.TotalPhysicalUsed);
    }
    if (Named(property, "State")) {
        return ReadOptionalNumber(value, pool.State);
    }
    if (Named(property, "ExtendState")) {
        return ReadOptionalNumber(value, pool.ExtendState);
    }
    if (Named(property, "SpaceState")) {
        return ReadOptionalNumber(value, pool.SpaceState);
    }
    return Common::SuccessError;
}

Common::Error ReadBlockDevProperty(StratisBlockDevDetails& dev, const char*& poolPath,
                                   const char* property, const DBusMessageIter& value) {
    if (Named(property, "Pool")) {
        return ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(poolPath, value);
    }
    if (Named(property, "Tier")) {
        return ExtractFromDBusVariant<DBUS_TYPE_UINT16>(dev.Tier, value);
    }
    if (Named(property, "Uuid")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(dev.Uuid, value);
    }
    if (Named(property, "Devnode")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(dev.Devnode, value);
    }
    if (Named(property, "TotalPhysicalSize")) {
        return ReadText(value, dev.TotalPhysicalSize);
    }
    if (Named(property, "State")) {
        return ReadOptionalNumber(value, dev.State);
    }
    if (Named(property, "HardwareInfo")) {
        return ReadOptionalText(value, dev.HardwareInfo);
    }
    if (Named(property, "UserInfo")) {
        return ReadOptionalText(value, dev.UserInfo);
    }
    if (Named(property, "InitializationTime")) {
        return ReadUnixTime(value, dev.InitializationTime);
    }
    return Common::SuccessError;
}

Common::Error ReadVolumeProperty(StratisVolumeDetails& volume, const char*& poolPath,
                                 const char* property, const DBusMessageIter& value) {
    if (Named(property, "Pool")) {
        return ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(poolPath, value);
    }
    if (Named(property, "Uuid")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(volume.Uuid, value);
    }
    if (Named(property, "Name")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(volume.Name, value);
    }
    if (Named(property, "Devnode")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(volume.Devnode, value);
    }
    if (Named(property, "Used")) {
        return ReadText(value, volume.Used);
    }
    if (Named(property, "Created")) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(volume.Created, value);
    }
    return Common::SuccessError;
}

Common::Error AddPool(PoolsByPath& poolMap, const char* path, const DBusMessageIter& properties) {
    StratisPoolDetails& pool = FindOrInsert(poolMap, path);
    pool.ObjectPath = path;
    return IterateDBusDict(properties, [&pool](const char* property, const DBusMessageIter& value) {
        return ReadPoolProperty(pool, property, value);
    });
}

// A member joins its pool only after all its properties are read, so "Pool" may stand
// anywhere; a member without it fails the walk at the first query's line.
template <typename Record, typename ReadProperty>
Common::Error AddMember(PoolsByPath& poolMap, const char* path, const DBusMessageIter& properties,
                        ReadProperty&& readProperty, RaiseSite withoutPool,
                        std::vector<Record> StratisPoolDetails::*members) {
    Record record;
    record.ObjectPath = path;
    const char* poolPath = nullptr;
    Common::Error result =
        IterateDBusDict(properties, [&](const char* property, const DBusMessageIter& value) {
            return readProperty(record, poolPath, property, value);
        });
    if (result.Failed()) {
        return result;
    }
    if (poolPath == nullptr) {
        return Common::MakeError(Common::UnexpectedReply, ClientLocation(withoutPool));
    }
    (FindOrInsert(poolMap, poolPath).*members).push_back(std::move(record));
    return Common::SuccessError;
}

Common::Error AddObject(PoolsByPath& poolMap, const DetailsDialect& dialect, const char* path,
                        const DBusMessageIter& interfaces) {
    return IterateDBusDict(
        interfaces, [&](const char* interface, const DBusMessageIter& properties) {
            if (Named(interface, dialect.poolInterface)) {
                return AddPool(poolMap, path, properties);
            }
            if (Named(interface, dialect.blockDevInterface)) {
                return AddMember(poolMap, path, properties, ReadBlockDevProperty,
                                 BlockDevWithoutPoolSite, &StratisPoolDetails::BlockDevs);
            }
            if (Named(interface, dialect.filesystemInterface)) {
                return AddMember(poolMap, path, properties, ReadVolumeProperty,
                                 VolumeWithoutPoolSite, &StratisPoolDetails::Volumes);
            }
            return Common::SuccessError;
        });
}

}  // namespace

void FillDerivedValues(std::vector<StratisPoolDetails>& pools, uint64_t sizeUnit) {
    for (StratisPoolDetails& pool : pools) {
        pool.TotalPhysicalSizeBytes = SizeInBytes(pool.TotalPhysicalSize, sizeUnit);
        pool.TotalPhysicalUsedBytes = SizeInBytes(pool.TotalPhysicalUsed, sizeUnit);
        for (StratisBlockDevDetails& dev : pool.BlockDevs) {
            dev.TotalPhysicalSizeBytes = SizeInBytes(dev.TotalPhysicalSize, sizeUnit);
        }
        for (StratisVolumeDetails& volume : pool.Volumes) {
            volume.UsedBytes = SizeInBytes(volume.Used, 1);
            volume.CreatedTime = Rfc3339Time(volume.Created);
        }
    }
}

Common::Error ReadManagedObjectsDetails(const DBusMessageIter& reply, const DetailsDialect& dialect,
                                        std::vector<StratisPoolDetails>& pools) {
    PoolsByPath poolMap;
    Common::Error result = IterateDBusDict(
        reply, [&poolMap, &dialect](const char* path, const DBusMessageIter& interfaces) {
            return AddObject(poolMap, dialect, path, interfaces);
        });
    if (result.Failed()) {
        return result;
    }
    std::vector<StratisPoolDetails> sorted = SortedPools(poolMap);
    FillDerivedValues(sorted, dialect.sizeUnit);
    pools.swap(sorted);
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
