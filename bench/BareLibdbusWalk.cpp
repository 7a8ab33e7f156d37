// SPDX-License-Identifier: MIT
#include "BareLibdbusWalk.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace Bench {
namespace {

using DuravOd::StratisBlockDev;
using DuravOd::StratisPool;
using DuravOd::StratisVolume;
using PoolMap = std::map<std::string, StratisPool, std::less<>>;

StratisPool& FindOrInsert(PoolMap& poolMap, std::string_view path) {
    auto place = poolMap.lower_bound(path);
    if (place == poolMap.end() || place->first != path) {
        place = poolMap.emplace_hint(place, std::piecewise_construct, std::forward_as_tuple(path),
                                     std::forward_as_tuple());
    }
    return place->second;
}

bool Named(const char* name, const char* expected) {
    return std::strcmp(name, expected) == 0;
}

const char* Basic(DBusMessageIter& iterator) {
    const char* text = nullptr;
    dbus_message_iter_get_basic(&iterator, &text);
    return text;
}

// Calls `visit(key, value)` for each entry of the dictionary at `dictionary`.
template <typename Visit>
void ForEachEntry(DBusMessageIter& dictionary, Visit&& visit) {
    DBusMessageIter entries;
    dbus_message_iter_recurse(&dictionary, &entries);
    if (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_INVALID) {
        return;
    }
    do {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = Basic(entry);
        dbus_message_iter_next(&entry);
        visit(key, entry);
    } while (dbus_message_iter_next(&entries));
}

template <typename T>
void VariantValue(DBusMessageIter& value, T& target) {
    DBusMessageIter inner;
    dbus_message_iter_recurse(&value, &inner);
    dbus_message_iter_get_basic(&inner, &target);
}

void VariantText(DBusMessageIter& value, std::string& target) {
    const char* text = nullptr;
    VariantValue(value, text);
    target = text;
}

void ReadPool(PoolMap& poolMap, const char* path, DBusMessageIter& properties) {
    StratisPool& pool = FindOrInsert(poolMap, path);
    pool.ObjectPath = path;
    ForEachEntry(properties, [&](const char* name, DBusMessageIter& value) {
        if (Named(name, "Uuid")) {
            VariantText(value, pool.Uuid);
        } else if (Named(name, "Name")) {
            VariantText(value, pool.Name);
        } else if (Named(name, "TotalPhysicalSize")) {
            VariantText(value, pool.TotalPhysicalSize);
        } else if (Named(name, "TotalPhysicalUsed")) {
            VariantText(value, pool.TotalPhysicalUsed);
        }
    });
}

void ReadBlockDev(PoolMap& poolMap, const char* path, DBusMessageIter& properties) {
    StratisBlockDev blockDev;
    blockDev.ObjectPath = path;
    const char* poolPath = nullptr;
    ForEachEntry(properties, [&](const char* name, DBusMessageIter& value) {
        if (Named(name, "Tier")) {
            VariantValue(value, blockDev.Tier);
        } else if (Named(name, "Pool")) {
            VariantValue(value, poolPath);
        } else if (Named(name, "Uuid")) {
            VariantText(value, blockDev.Uuid);
        } else if (Named(name, "Devnode")) {
            VariantText(value, blockDev.Devnode);
        } else if (Named(name, "TotalPhysicalSize")) {
            VariantText(value, blockDev.TotalPhysicalSize);
        }
    });
    FindOrInsert(poolMap, poolPath).BlockDevs.push_back(std::move(blockDev));
}

void ReadVolume(PoolMap& poolMap, const char* path, DBusMessageIter& properties) {
    StratisVolume volume;
    volume.ObjectPath = path;
    const char* poolPath = nullptr;
    ForEachEntry(properties, [&](const char* name, DBusMessageIter& value) {
        if (Named(name, "Pool")) {
            VariantValue(value, poolPath);
        } else if (Named(name, "Uuid")) {
            VariantText(value, volume.Uuid);
        } else if (Named(name, "Name")) {
            VariantText(value, volume.Name);
        } else if (Named(name, "Devnode")) {
            VariantText(value, volume.Devnode);
        } else if (Named(name, "Used")) {
            VariantText(value, volume.Used);
        }
    });
    FindOrInsert(poolMap, poolPath).Volumes.push_back(std::move(volume));
}

}  // namespace

void BareLibdbusWalk(DBusMessageIter reply, std::vector<StratisPool>& pools) {
    PoolMap poolMap;
    ForEachEntry(reply, [&](const char* path, DBusMessageIter& interfaces) {
        ForEachEntry(interfaces, [&](const char* interface, DBusMessageIter& properties) {
            if (Named(interface, "org.storage.stratis1.pool")) {
                ReadPool(poolMap, path, properties);
            } else if (Named(interface, "org.storage.stratis1.blockdev")) {
                ReadBlockDev(poolMap, path, properties);
            } else if (Named(interface, "org.storage.stratis1.filesystem")) {
                ReadVolume(poolMap, path, properties);
            }
        });
    });
    std::vector<StratisPool> sorted;
    sorted.reserve(poolMap.size());
    for (auto& entry : poolMap) {
        sorted.push_back(std::move(entry.second));
    }
    pools.swap(sorted);
}

}  // namespace Bench
