// SPDX-License-Identifier: MIT
#include "SdbusDecode.h"

#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

namespace Bench {
namespace {

using DuravOd::StratisBlockDev;
using DuravOd::StratisPool;
using DuravOd::StratisVolume;
using PoolMap = std::map<std::string, StratisPool, std::less<>>;

StratisPool& FindOrInsert(PoolMap& poolMap, const std::string& path) {
    return poolMap.try_emplace(path).first->second;
}

template <typename T>
void Take(const SdbusProperties& properties, const char* name, T& target) {
    auto property = properties.find(name);
    if (property != properties.end()) {
        target = property->second.get<T>();
    }
}

std::string PoolOf(const SdbusProperties& properties) {
    sdbus::ObjectPath pool;
    Take(properties, "Pool", pool);
    return pool;
}

void ReadPool(PoolMap& poolMap, const std::string& path, const SdbusProperties& properties) {
    StratisPool& pool = FindOrInsert(poolMap, path);
    pool.ObjectPath = path;
    Take(properties, "Uuid", pool.Uuid);
    Take(properties, "Name", pool.Name);
    Take(properties, "TotalPhysicalSize", pool.TotalPhysicalSize);
    Take(properties, "TotalPhysicalUsed", pool.TotalPhysicalUsed);
}

void ReadBlockDev(PoolMap& poolMap, const std::string& path, const SdbusProperties& properties) {
    StratisBlockDev dev;
    dev.ObjectPath = path;
    Take(properties, "Uuid", dev.Uuid);
    Take(properties, "Devnode", dev.Devnode);
    Take(properties, "TotalPhysicalSize", dev.TotalPhysicalSize);
    Take(properties, "Tier", dev.Tier);
    FindOrInsert(poolMap, PoolOf(properties)).BlockDevs.push_back(std::move(dev));
}

void ReadVolume(PoolMap& poolMap, const std::string& path, const SdbusProperties& properties) {
    StratisVolume volume;
    volume.ObjectPath = path;
    Take(properties, "Uuid", volume.Uuid);
    Take(properties, "Name", volume.Name);
    Take(properties, "Devnode", volume.Devnode);
    Take(properties, "Used", volume.Used);
    FindOrInsert(poolMap, PoolOf(properties)).Volumes.push_back(std::move(volume));
}

}  // namespace

void SdbusRecords(const SdbusManagedObjects& objects, std::vector<StratisPool>& pools) {
    PoolMap poolMap;
    for (const auto& [path, interfaces] : objects) {
        for (const auto& [interface, properties] : interfaces) {
            if (interface == "org.storage.stratis1.pool") {
                ReadPool(poolMap, path, properties);
            } else if (interface == "org.storage.stratis1.blockdev") {
                ReadBlockDev(poolMap, path, properties);
            } else if (interface == "org.storage.stratis1.filesystem") {
                ReadVolume(poolMap, path, properties);
            }
        }
    }
    std::vector<StratisPool> sorted;
    sorted.reserve(poolMap.size());
    for (auto& entry : poolMap) {
        sorted.push_back(std::move(entry.second));
    }
    pools.swap(sorted);
}

void SdbusDecode(sdbus::MethodReply& reply, std::vector<StratisPool>& pools) {
    reply.rewind(true);
    SdbusManagedObjects objects;
    reply >> objects;
    SdbusRecords(objects, pools);
}

}  // namespace Bench
