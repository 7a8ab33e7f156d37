// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ManagedObjectsWalk.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/IterateDBusDict.h"
#include "poolbridge/impl/NewerReplyReaders.h"
#include "poolbridge/impl/PoolMap.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {
namespace {

using PoolsByPath = PoolMap<StratisPool>;

inline bool Named(const char* name, const char* expected) noexcept {
    return std::strcmp(name, expected) == 0;
}

// How a property's value becomes its record's text. 1.x sends every text as a string; the
// newer daemons send sizes in bytes, which the records keep in 512-byte sectors as 1.x did, and
// 3.x sends some values as option pairs.
enum class TextKind { Text, ByteSize, OptionalByteSize, OptionalText };

template <typename Record>
struct TextProperty {
    const char* name;
    std::string Record::*field;
    TextKind kind = TextKind::Text;
};

template <typename Record>
struct TextProperties {
    const TextProperty<Record>* first;
    std::size_t count;

    template <std::size_t Count>
    constexpr TextProperties(const TextProperty<Record> (&texts)[Count])  // NOLINT
        : first(texts), count(Count) {}
    [[nodiscard]] const TextProperty<Record>* begin() const { return first; }
    [[nodiscard]] const TextProperty<Record>* end() const { return first + count; }
};

// What one generation's objects hold: the interface of each kind and the texts read from it.
struct ObjectKinds {
    const char* poolInterface;
    const char* blockDevInterface;
    const char* filesystemInterface;
    TextProperties<StratisPool> poolTexts;
    TextProperties<StratisBlockDev> blockDevTexts;
    TextProperties<StratisVolume> volumeTexts;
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

constexpr ObjectKinds Stratis1Objects{PoolInterface, BlockDevInterface, FilesystemInterface,
                                      PoolTexts,     BlockDevTexts,     VolumeTexts};

// 2.x objects carry no sizes: they are fetched afterwards, object by object.
constexpr TextProperty<StratisPool> Pool2Texts[] = {
    {"Uuid", &StratisPool::Uuid},
    {"Name", &StratisPool::Name},
};

constexpr TextProperty<StratisBlockDev> BlockDev2Texts[] = {
    {"Uuid", &StratisBlockDev::Uuid},
    {"Devnode", &StratisBlockDev::Devnode},
};

constexpr TextProperty<StratisVolume> Volume2Texts[] = {
    {"Uuid", &StratisVolume::Uuid},
    {"Name", &StratisVolume::Name},
    {"Devnode", &StratisVolume::Devnode},
};

constexpr ObjectKinds Stratis2Objects{Stratis2PoolInterface,
                                      Stratis2BlockDevInterface,
                                      Stratis2FilesystemInterface,
                                      Pool2Texts,
                                      BlockDev2Texts,
                                      Volume2Texts};

constexpr TextProperty<StratisPool> Pool3Texts[] = {
    {"Uuid", &StratisPool::Uuid},
    {"Name", &StratisPool::Name},
    {"TotalPhysicalSize", &StratisPool::TotalPhysicalSize, TextKind::ByteSize},
    {"TotalPhysicalUsed", &StratisPool::TotalPhysicalUsed, TextKind::OptionalByteSize},
};

constexpr TextProperty<StratisBlockDev> BlockDev3Texts[] = {
    {"Uuid", &StratisBlockDev::Uuid},
    {"Devnode", &StratisBlockDev::Devnode},
    {"TotalPhysicalSize", &StratisBlockDev::TotalPhysicalSize, TextKind::ByteSize},
};

constexpr TextProperty<StratisVolume> Volume3Texts[] = {
    {"Uuid", &StratisVolume::Uuid},
    {"Name", &StratisVolume::Name},
    {"Devnode", &StratisVolume::Devnode},
    {"Used", &StratisVolume::Used, TextKind::OptionalText},
};

constexpr ObjectKinds Stratis3Objects{Stratis3PoolInterface,
                                      Stratis3BlockDevInterface,
                                      Stratis3FilesystemInterface,
                                      Pool3Texts,
                                      BlockDev3Texts,
                                      Volume3Texts};

const ObjectKinds& ObjectKindsOf(const ApiGeneration& api) {
    switch (api.major) {
        case 2:
            return Stratis2Objects;
        case 3:
            return Stratis3Objects;
        default:
            return Stratis1Objects;
    }
}

constexpr char TierProperty[] = "Tier";
constexpr char PoolProperty[] = "Pool";

Common::Error ReadText(TextKind kind, std::string& text, const DBusMessageIter& value) {
    if (kind == TextKind::Text) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(text, value);
    }
    DBusMessageIter variant = value;
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_VARIANT) {
        return UnexpectedVariantError();
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(&variant, &inner);
    std::string read;
    Common::Error result = Common::SuccessError;
    if (kind == TextKind::ByteSize) {
        const char* bytes = nullptr;
        result = ExtractFromDBusValue<DBUS_TYPE_STRING>(bytes, inner);
        if (!result.Failed()) {
            result = SectorsFromBytes(bytes, read);
        }
    } else if (kind == TextKind::OptionalByteSize) {
        result = ExtractOptionalSectors(read, inner);
    } else {
        result = ExtractOptionalText(read, inner);
    }
    if (!result.Failed()) {
        text = std::move(read);
    }
    return result;
}

// Reads the property into the text field of the same name; a name outside the table is
// skipped unread, whatever its value holds.
template <typename Record>
Common::Error ReadTextProperty(const TextProperties<Record>& texts, Record& record,
                               const char* property, const DBusMessageIter& value) {
    for (const TextProperty<Record>& text : texts) {
        if (Named(property, text.name)) {
            return ReadText(text.kind, record.*text.field, value);
        }
    }
    return Common::SuccessError;
}

// The reply's signature proves the type of every container and key of the walk; libdbus
// validated the body against it on receipt.
constexpr char ManagedObjectsSignature[] = "a{oa{sa{sv}}}";

bool HasManagedObjectsSignature(DBusMessageIter reply) {
    if (dbus_message_iter_get_arg_type(&reply) != DBUS_TYPE_ARRAY) {
        return false;
    }
    std::unique_ptr<char, decltype(&dbus_free)> signature(dbus_message_iter_get_signature(&reply),
                                                          &dbus_free);
    return signature != nullptr && Named(signature.get(), ManagedObjectsSignature);
}

// Any other reply: every container and key is checked before it is opened or read.
struct CheckedDicts {
    template <typename Step>
    static Common::Error Iterate(const DBusMessageIter& dictionary, Step&& step) {
        return IterateDBusDict(dictionary, std::forward<Step>(step));
    }
};

// A reply of the managed objects signature: the walk of IterateDBusDict without its type
// queries. The values stay checked by their readers, as a variant may hold any type.
struct SignedDicts {
    template <typename Step>
    static Common::Error Iterate(DBusMessageIter dictionary, Step&& step) {
        DBusMessageIter entries;
        dbus_message_iter_recurse(&dictionary, &entries);
        if (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_INVALID) {
            return Common::SuccessError;
        }
        do {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&entries, &entry);
            const char* key = nullptr;
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            if (Common::Error result = step(key, static_cast<const DBusMessageIter&>(entry));
                result.Failed()) {
                return result;
            }
        } while (dbus_message_iter_next(&entries));
        return Common::SuccessError;
    }
};

template <typename Dicts>
Common::Error AddPool(const ObjectKinds& kinds, PoolsByPath& poolMap, const char* path,
                      const DBusMessageIter& properties) {
    StratisPool& pool = FindOrInsert(poolMap, path);
    pool.ObjectPath = path;
    return Dicts::Iterate(properties,
                          [&kinds, &pool](const char* property, const DBusMessageIter& value) {
                              return ReadTextProperty(kinds.poolTexts, pool, property, value);
                          });
}

// The pool is looked up only after all properties are read, so "Pool" may stand anywhere.
template <typename Dicts>
Common::Error AddBlockDev(const ObjectKinds& kinds, PoolsByPath& poolMap, const char* path,
                          const DBusMessageIter& properties) {
    StratisBlockDev blockDev;
    blockDev.ObjectPath = path;
    const char* poolPath = nullptr;
    Common::Error result = Dicts::Iterate(
        properties,
        [&kinds, &blockDev, &poolPath](const char* property, const DBusMessageIter& value) {
            if (Named(property, TierProperty)) {
                return ExtractFromDBusVariant<DBUS_TYPE_UINT16>(blockDev.Tier, value);
            }
            if (Named(property, PoolProperty)) {
                return ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(poolPath, value);
            }
            return ReadTextProperty(kinds.blockDevTexts, blockDev, property, value);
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

template <typename Dicts>
Common::Error AddVolume(const ObjectKinds& kinds, PoolsByPath& poolMap, const char* path,
                        const DBusMessageIter& properties) {
    StratisVolume volume;
    volume.ObjectPath = path;
    const char* poolPath = nullptr;
    Common::Error result = Dicts::Iterate(
        properties,
        [&kinds, &volume, &poolPath](const char* property, const DBusMessageIter& value) {
            if (Named(property, PoolProperty)) {
                return ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(poolPath, value);
            }
            return ReadTextProperty(kinds.volumeTexts, volume, property, value);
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
template <typename Dicts>
Common::Error AddObject(const ObjectKinds& kinds, PoolsByPath& poolMap, const char* path,
                        const DBusMessageIter& interfaces) {
    return Dicts::Iterate(interfaces, [&kinds, &poolMap, path](const char* interface,
                                                               const DBusMessageIter& properties) {
        if (Named(interface, kinds.poolInterface)) {
            return AddPool<Dicts>(kinds, poolMap, path, properties);
        }
        if (Named(interface, kinds.blockDevInterface)) {
            return AddBlockDev<Dicts>(kinds, poolMap, path, properties);
        }
        if (Named(interface, kinds.filesystemInterface)) {
            return AddVolume<Dicts>(kinds, poolMap, path, properties);
        }
        return Common::SuccessError;
    });
}

template <typename Dicts>
Common::Error WalkObjects(const ObjectKinds& kinds, PoolsByPath& poolMap,
                          const DBusMessageIter& reply) {
    return Dicts::Iterate(reply,
                          [&kinds, &poolMap](const char* path, const DBusMessageIter& interfaces) {
                              return AddObject<Dicts>(kinds, poolMap, path, interfaces);
                          });
}

}  // namespace

Common::Error ReadManagedObjects(const DBusMessageIter& reply, std::vector<StratisPool>& pools) {
    return ReadManagedObjects(reply, Stratis1Api, pools);
}

Common::Error ReadManagedObjects(const DBusMessageIter& reply, const ApiGeneration& api,
                                 std::vector<StratisPool>& pools) {
    const ObjectKinds& kinds = ObjectKindsOf(api);
    PoolsByPath poolMap;
    Common::Error result = HasManagedObjectsSignature(reply)
                               ? WalkObjects<SignedDicts>(kinds, poolMap, reply)
                               : WalkObjects<CheckedDicts>(kinds, poolMap, reply);
    if (result.Failed()) {
        return result;
    }
    std::vector<StratisPool> sorted = SortedPools(poolMap);
    pools.swap(sorted);
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
