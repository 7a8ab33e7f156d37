// SPDX-License-Identifier: MIT
#include "GDBusDecode.h"

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace Bench {
namespace {

using DuravOd::StratisBlockDev;
using DuravOd::StratisPool;
using DuravOd::StratisVolume;
using PoolMap = std::map<std::string, StratisPool, std::less<>>;

StratisPool& FindOrInsert(PoolMap& poolMap, const char* path) {
    auto place = poolMap.lower_bound(path);
    if (place == poolMap.end() || place->first != path) {
        place = poolMap.emplace_hint(place, path, StratisPool{});
    }
    return place->second;
}

bool Named(const char* name, const char* expected) {
    return std::strcmp(name, expected) == 0;
}

const char* Text(GVariant* value) {
    return g_variant_get_string(value, nullptr);
}

// Calls `visit(name, value)` for each property of an "a{sv}" iterator.
template <typename Visit>
void ForEachProperty(GVariantIter* properties, Visit&& visit) {
    const char* name = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_loop(properties, "{&sv}", &name, &value)) {
        visit(name, value);
    }
}

void ReadPool(PoolMap& poolMap, const char* path, GVariantIter* properties) {
    StratisPool& pool = FindOrInsert(poolMap, path);
    pool.ObjectPath = path;
    ForEachProperty(properties, [&](const char* name, GVariant* value) {
        if (Named(name, "Uuid")) {
            pool.Uuid = Text(value);
        } else if (Named(name, "Name")) {
            pool.Name = Text(value);
        } else if (Named(name, "TotalPhysicalSize")) {
            pool.TotalPhysicalSize = Text(value);
        } else if (Named(name, "TotalPhysicalUsed")) {
            pool.TotalPhysicalUsed = Text(value);
        }
    });
}

void ReadBlockDev(PoolMap& poolMap, const char* path, GVariantIter* properties) {
    StratisBlockDev dev;
    dev.ObjectPath = path;
    std::string poolPath;
    ForEachProperty(properties, [&](const char* name, GVariant* value) {
        if (Named(name, "Tier")) {
            dev.Tier = g_variant_get_uint16(value);
        } else if (Named(name, "Pool")) {
            poolPath = Text(value);
        } else if (Named(name, "Uuid")) {
            dev.Uuid = Text(value);
        } else if (Named(name, "Devnode")) {
            dev.Devnode = Text(value);
        } else if (Named(name, "TotalPhysicalSize")) {
            dev.TotalPhysicalSize = Text(value);
        }
    });
    FindOrInsert(poolMap, poolPath.c_str()).BlockDevs.push_back(std::move(dev));
}

void ReadVolume(PoolMap& poolMap, const char* path, GVariantIter* properties) {
    StratisVolume volume;
    volume.ObjectPath = path;
    std::string poolPath;
    ForEachProperty(properties, [&](const char* name, GVariant* value) {
        if (Named(name, "Pool")) {
            poolPath = Text(value);
        } else if (Named(name, "Uuid")) {
            volume.Uuid = Text(value);
        } else if (Named(name, "Name")) {
            volume.Name = Text(value);
        } else if (Named(name, "Devnode")) {
            volume.Devnode = Text(value);
        } else if (Named(name, "Used")) {
            volume.Used = Text(value);
        }
    });
    FindOrInsert(poolMap, poolPath.c_str()).Volumes.push_back(std::move(volume));
}

}  // namespace

void GDBusWalk(GVariant* body, std::vector<StratisPool>& pools) {
    PoolMap poolMap;
    GVariantIter* objects = nullptr;
    g_variant_get(body, "(a{oa{sa{sv}}})", &objects);
    const char* path = nullptr;
    GVariantIter* interfaces = nullptr;
    while (g_variant_iter_loop(objects, "{&oa{sa{sv}}}", &path, &interfaces)) {
        const char* interface = nullptr;
        GVariantIter* properties = nullptr;
        while (g_variant_iter_loop(interfaces, "{&sa{sv}}", &interface, &properties)) {
            if (Named(interface, "org.storage.stratis1.pool")) {
                ReadPool(poolMap, path, properties);
            } else if (Named(interface, "org.storage.stratis1.blockdev")) {
                ReadBlockDev(poolMap, path, properties);
            } else if (Named(interface, "org.storage.stratis1.filesystem")) {
                ReadVolume(poolMap, path, properties);
            }
        }
    }
    g_variant_iter_free(objects);
    std::vector<StratisPool> sorted;
    sorted.reserve(poolMap.size());
    for (auto& entry : poolMap) {
        sorted.push_back(std::move(entry.second));
    }
    pools.swap(sorted);
}

void GDBusDecode(const std::vector<unsigned char>& blob, std::vector<StratisPool>& pools) {
    GError* error = nullptr;
    GDBusMessage* message = g_dbus_message_new_from_blob(
        const_cast<guchar*>(blob.data()), blob.size(), G_DBUS_CAPABILITY_FLAGS_NONE, &error);
    if (message == nullptr) {
        std::string text = error->message;
        g_error_free(error);
        throw std::runtime_error("GDBus refused the reply: " + text);
    }
    GDBusWalk(g_dbus_message_get_body(message), pools);
    g_object_unref(message);
}

}  // namespace Bench
