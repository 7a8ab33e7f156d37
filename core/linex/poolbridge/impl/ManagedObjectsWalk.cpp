#include "poolbridge/impl/ManagedObjectsWalk.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/IterateDBusDict.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {
namespace {

// Keyed by pool object path. std::string compares through char_traits<char>, which orders
// bytes as unsigned char, so the map order is the byte-wise order the host relies on.
// std::less<> lets a lookup take the path borrowed from the reply without copying it.
using PoolMap = std::map<std::string, StratisPool, std::less<>>;

// A pool that only members have named so far stays a placeholder with an empty ObjectPath.
StratisPool& FindOrInsert(PoolMap& poolMap, std::string_view path) {
    auto place = poolMap.lower_bound(path);
    if (place == poolMap.end() || place->first != path) {
        place = poolMap.emplace_hint(place, std::piecewise_construct, std::forward_as_tuple(path),
                                     std::forward_as_tuple());
    }
    return place->second;
}

inline bool Named(const char* name, const char* expected) noexcept {
    return std::strcmp(name, expected) == 0;
}

template <typename Record>
struct TextProperty {
    const char* name;
    std::string Record::*field;
};

constexpr TextProperty<StratisPool> PoolTexts[] = {
    {"Uuid", &StratisPool::Uuid},
    {"Name", &StratisPool::Name},
    {"TotalPhysicalSize", &StratisPool::TotalPhysicalSize},
    {"TotalPhysicalUsed", &StratisPool::TotalPhysicalUsed},
};

constexpr TextProperty<StratisBlockDev> BlockDevTexts[] = {
    {"Uuid", &StratisBlockDev::Uuid},
    {"Devnode", &StratisBlockDev::Devnode},
    {"TotalPhysicalSize", &StratisBlockDev::TotalPhysicalSize},
};

constexpr TextProperty<StratisVolume> VolumeTexts[] = {
    {"Uuid", &StratisVolume::Uuid},
    {"Name", &StratisVolume::Name},
    {"Devnode", &StratisVolume::Devnode},
    {"Used", &StratisVolume::Used},
};

constexpr char TierProperty[] = "Tier";
constexpr char PoolProperty[] = "Pool";

// Reads the property into the text field of the same name; a name outside the table is
// skipped unread, whatever its value holds.
template <typename Record, std::size_t Count>
Common::Error ReadTextProperty(const TextProperty<Record> (&texts)[Count], Record& record,
                               const char* property, const DBusMessageIter& value) {
    for (const TextProperty<Record>& text : texts) {
        if (Named(property, text.name)) {
            return ExtractFromDBusVariant<DBUS_TYPE_STRING>(record.*text.field, value);
        }
    }
    return Common::SuccessError;
}

Common::Error AddPool(PoolMap& poolMap, const char* path, const DBusMessageIter& properties) {
    StratisPool& pool = FindOrInsert(poolMap, path);
    pool.ObjectPath = path;
    return IterateDBusDict(properties, [&pool](const char* property, const DBusMessageIter& value) {
        return ReadTextProperty(PoolTexts, pool, property, value);
    });
}

// The pool is looked up only after all properties are read, so "Pool" may stand anywhere.
Common::Error AddBlockDev(PoolMap& poolMap, const char* path, const DBusMessageIter& properties) {
    StratisBlockDev blockDev;
    blockDev.ObjectPath = path;
    const char* poolPath = nullptr;
    Common::Error result = IterateDBusDict(
        properties, [&blockDev, &poolPath](const char* property, const DBusMessageIter& value) {
            if (Named(property, TierProperty)) {
                return ExtractFromDBusVariant<DBUS_TYPE_UINT16>(blockDev.Tier, value);
            }
            if (Named(property, PoolProperty)) {
                return ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(poolPath, value);
            }
            return ReadTextProperty(BlockDevTexts, blockDev, property, value);
        });
    if (result.Failed()) {
        return result;
    }
    if (poolPath == nullptr) {
        return Common::MakeError(Common::UnexpectedReply, ClientLocation(BlockDevWithoutPoolSite));
    }
    FindOrInsert(poolMap, poolPath).BlockDevs.push_back(std::move(blockDev));
    return Common::SuccessError;
}

Common::Error AddVolume(PoolMap& poolMap, const char* path, const DBusMessageIter& properties) {
    StratisVolume volume;
    volume.ObjectPath = path;
    const char* poolPath = nullptr;
    Common::Error result = IterateDBusDict(
        properties, [&volume, &poolPath](const char* property, const DBusMessageIter& value) {
            if (Named(property, PoolProperty)) {
                return ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(poolPath, value);
            }
            return ReadTextProperty(VolumeTexts, volume, property, value);
        });
    if (result.Failed()) {
        return result;
    }
    if (poolPath == nullptr) {
        return Common::MakeError(Common::UnexpectedReply, ClientLocation(VolumeWithoutPoolSite));
    }
    FindOrInsert(poolMap, poolPath).Volumes.push_back(std::move(volume));
    return Common::SuccessError;
}

// Interfaces other than the three are skipped without a look at their properties, so
// whatever they hold cannot fail the query.
Common::Error AddObject(PoolMap& poolMap, const char* path, const DBusMessageIter& interfaces) {
    return IterateDBusDict(
        interfaces, [&poolMap, path](const char* interface, const DBusMessageIter& properties) {
            if (Named(interface, PoolInterface)) {
                return AddPool(poolMap, path, properties);
            }
            if (Named(interface, BlockDevInterface)) {
                return AddBlockDev(poolMap, path, properties);
            }
            if (Named(interface, FilesystemInterface)) {
                return AddVolume(poolMap, path, properties);
            }
            return Common::SuccessError;
        });
}

}  // namespace

Common::Error ReadManagedObjects(const DBusMessageIter& reply, std::vector<StratisPool>& pools) {
    PoolMap poolMap;
    Common::Error result =
        IterateDBusDict(reply, [&poolMap](const char* path, const DBusMessageIter& interfaces) {
            return AddObject(poolMap, path, interfaces);
        });
    if (result.Failed()) {
        return result;
    }
    std::vector<StratisPool> sorted;
    sorted.reserve(poolMap.size());
    for (auto& entry : poolMap) {
        sorted.push_back(std::move(entry.second));
    }
    pools.swap(sorted);
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
