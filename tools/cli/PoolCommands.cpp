#include <nlohmann/json.hpp>

#include <algorithm>

#include "Commands.h"
#include "JsonSchema.h"
#include "Listing.h"
#include "NameResolution.h"
#include "SizeFormat.h"
#include "Table.h"
#include "Wording.h"

namespace PoolbridgeCli {
namespace {

void PrintPoolTable(CommandContext& context,
                    const std::vector<const DuravOd::StratisPool*>& pools) {
    Table table({{"Name"},
                 {"Total", Align::Right},
                 {"Used", Align::Right},
                 {"Free", Align::Right},
                 {"Devices", Align::Right},
                 {"Filesystems", Align::Right},
                 {"UUID"}});
    for (const DuravOd::StratisPool* pool : pools) {
        std::optional<uint64_t> total = BytesFromSectors(pool->TotalPhysicalSize);
        std::optional<uint64_t> used = BytesFromSectors(pool->TotalPhysicalUsed);
        table.AddRow({PoolLabel(*pool), FormatBinarySize(total), FormatBinarySize(used),
                      FormatBinarySize(FreeBytes(total, used)),
                      std::to_string(pool->BlockDevs.size()), std::to_string(pool->Volumes.size()),
                      pool->Uuid});
    }
    table.Render(context.out);
}

std::vector<std::string> Devnodes(const DuravOd::StratisPool& pool) {
    std::vector<std::string> devnodes;
    for (const DuravOd::StratisBlockDev& blockdev : pool.BlockDevs) {
        devnodes.push_back(blockdev.Devnode);
    }
    return devnodes;
}

// The daemon takes each device once, in the order given.
std::vector<std::string> Distinct(const std::vector<std::string>& devices) {
    std::vector<std::string> distinct;
    for (const std::string& device : devices) {
        if (std::find(distinct.begin(), distinct.end(), device) == distinct.end()) {
            distinct.push_back(device);
        }
    }
    return distinct;
}

// "Added 1 cache device to pool "tank"", naming the devices that the daemon skips because the
// pool already has them.
std::string CacheAddedText(const DuravOd::StratisPool& pool, const std::string& name,
                           const std::vector<std::string>& devices) {
    std::vector<std::string> members = Devnodes(pool);
    size_t added = 0;
    std::string present;
    for (const std::string& device : Distinct(devices)) {
        if (std::find(members.begin(), members.end(), device) == members.end()) {
            ++added;
        } else {
            present += (present.empty() ? "" : ", ") + device;
        }
    }
    std::string text = "Added " + Counted(added, "cache device") + " to pool " + Quoted(name);
    return present.empty() ? text : text + " (already in the pool: " + present + ")";
}

}  // namespace

void RunPoolList(CommandContext& context) {
    std::vector<DuravOd::StratisPool> pools = context.session.Configuration("cannot list pools");
    std::vector<const DuravOd::StratisPool*> ordered = PoolsInOrder(pools);
    if (!context.json) {
        PrintPoolTable(context, ordered);
        return;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DuravOd::StratisPool* pool : ordered) {
        list.push_back(PoolJson(*pool));
    }
    PrintDocument(context, {{"pools", list}});
}

void RunPoolCreate(CommandContext& context, const std::string& name,
                   const std::vector<std::string>& devices) {
    std::string poolPath =
        context.session.CreatePool(name, devices, "cannot create pool " + Quoted(name));
    if (context.json) {
        PrintDocument(context, PoolChangeDocument(name, poolPath, devices, "created"));
    } else {
        PrintLine(context, "Created pool " + Quoted(name) + " from " +
                               Counted(Distinct(devices).size(), "device") + " (" + poolPath + ")");
    }
}

void RunPoolAddCache(CommandContext& context, const std::string& name,
                     const std::vector<std::string>& devices) {
    std::string action = "cannot add cache devices to pool " + Quoted(name);
    std::vector<DuravOd::StratisPool> pools = context.session.Configuration(action);
    const DuravOd::StratisPool& pool = FindPool(pools, name);
    context.session.AddCacheDevices(pool.ObjectPath, devices, action);
    if (context.json) {
        PrintDocument(context, PoolChangeDocument(name, pool.ObjectPath, devices, "cache-added"));
    } else {
        PrintLine(context, CacheAddedText(pool, name, devices));
    }
}

void RunPoolDestroy(CommandContext& context, const std::string& name) {
    std::string action = "cannot destroy pool " + Quoted(name);
    std::vector<DuravOd::StratisPool> pools = context.session.Configuration(action);
    const DuravOd::StratisPool& pool = FindPool(pools, name);
    context.session.DestroyPool(pool.ObjectPath, action);
    if (context.json) {
        PrintDocument(context,
                      PoolChangeDocument(name, pool.ObjectPath, Devnodes(pool), "destroyed"));
    } else {
        PrintLine(context, "Destroyed pool " + Quoted(name));
    }
}

}  // namespace PoolbridgeCli
