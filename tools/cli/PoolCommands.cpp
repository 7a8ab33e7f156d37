// SPDX-License-Identifier: MIT
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "DeviceReport.h"
#include "JsonSchema.h"
#include "Listing.h"
#include "NameResolution.h"
#include "SizeFormat.h"
#include "Spinner.h"
#include "StateNames.h"
#include "Table.h"
#include "Wording.h"

namespace PoolbridgeCli {
namespace {

void PrintPoolTable(CommandContext& context, const std::vector<const Pool*>& pools) {
    Table table({{"Name"},
                 {"Total", Align::Right},
                 {"Used", Align::Right},
                 {"Free", Align::Right},
                 {"Devices", Align::Right},
                 {"Filesystems", Align::Right},
                 {"State"},
                 {"UUID"}});
    for (const Pool* pool : pools) {
        std::optional<uint64_t> total = pool->TotalPhysicalSizeBytes;
        std::optional<uint64_t> used = pool->TotalPhysicalUsedBytes;
        table.AddRow({PoolLabel(*pool), FormatBinarySize(total), FormatBinarySize(used),
                      FormatBinarySize(FreeBytes(total, used)),
                      std::to_string(pool->BlockDevs.size()), std::to_string(pool->Volumes.size()),
                      PoolStateText(*pool), pool->Uuid});
    }
    table.Render(context.out);
}

std::vector<std::string> Devnodes(const Pool& pool) {
    std::vector<std::string> devnodes;
    for (const Blockdev& blockdev : pool.BlockDevs) {
        devnodes.push_back(blockdev.Devnode);
    }
    return devnodes;
}

std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

// "Added 1 cache device to pool "tank"", naming the devices that the daemon skipped because the
// pool already has them.
std::string AddedText(const DeviceOutcome& outcome, const char* tier, const std::string& name) {
    std::string text = "Added " + Counted(outcome.added.size(), std::string(tier) + " device") +
                       " to pool " + Quoted(name);
    if (!outcome.added.empty()) {
        text += ": " + Listed(outcome.added);
    }
    if (!outcome.skipped.empty()) {
        text += " (already in the pool: " + Listed(outcome.skipped) + ")";
    }
    return text;
}

using AddDevices = std::vector<std::string> (DaemonSession::*)(const std::string&,
                                                               const std::vector<std::string>&,
                                                               const std::string&);

void AddDevicesToPool(CommandContext& context, const std::string& name,
                      const std::vector<std::string>& devices, const char* tier, AddDevices add,
                      const char* change) {
    std::string action = "cannot add " + std::string(tier) + " devices to pool " + Quoted(name);
    std::vector<Pool> pools = context.session.Configuration(action);
    std::string poolPath = FindPool(pools, name).ObjectPath;
    std::vector<std::string> addedPaths;
    {
        Spinner spinner(context.progress);
        addedPaths = (context.session.*add)(poolPath, devices, action);
    }
    // The daemon hands back object paths; the configuration after the change names their devices.
    std::vector<std::string> added;
    if (!addedPaths.empty()) {
        std::vector<Pool> after = context.session.Configuration(action);
        added = DevnodesAt(FindPool(after, name), addedPaths);
    }
    DeviceOutcome outcome = SortDevices(devices, added);
    if (context.json) {
        nlohmann::ordered_json document = PoolChangeDocument(name, poolPath, devices, change);
        document["pool"]["added"] = outcome.added;
        document["pool"]["skipped"] = outcome.skipped;
        PrintDocument(context, document);
    } else {
        PrintLine(context, AddedText(outcome, tier, name));
    }
}

}  // namespace

void RunPoolList(CommandContext& context) {
    std::vector<Pool> pools = context.session.Configuration("cannot list pools");
    std::vector<const Pool*> ordered = PoolsInOrder(pools);
    if (!context.json) {
        PrintPoolTable(context, ordered);
        return;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Pool* pool : ordered) {
        list.push_back(PoolJson(*pool));
    }
    PrintDocument(context, {{"pools", list}});
}

void RunPoolCreate(CommandContext& context, const std::string& name,
                   const std::vector<std::string>& devices) {
    std::string poolPath;
    {
        Spinner spinner(context.progress);
        poolPath = context.session.CreatePool(name, devices, "cannot create pool " + Quoted(name));
    }
    if (context.json) {
        PrintDocument(context, PoolChangeDocument(name, poolPath, devices, "created"));
    } else {
        PrintLine(context, "Created pool " + Quoted(name) + " from " +
                               Counted(Distinct(devices).size(), "device") + " (" + poolPath + ")");
    }
}

void RunPoolAddData(CommandContext& context, const std::string& name,
                    const std::vector<std::string>& devices) {
    AddDevicesToPool(context, name, devices, "data", &DaemonSession::AddDataDevices, "data-added");
}

void RunPoolAddCache(CommandContext& context, const std::string& name,
                     const std::vector<std::string>& devices) {
    AddDevicesToPool(context, name, devices, "cache", &DaemonSession::AddCacheDevices,
                     "cache-added");
}

void RunPoolRename(CommandContext& context, const std::string& name, const std::string& newName) {
    std::string action = "cannot rename pool " + Quoted(name);
    std::vector<Pool> pools = context.session.Configuration(action);
    std::string poolPath = FindPool(pools, name).ObjectPath;
    bool changed = false;
    {
        Spinner spinner(context.progress);
        changed = context.session.RenamePool(poolPath, newName, action);
    }
    if (context.json) {
        nlohmann::ordered_json document =
            PoolChangeDocument(newName, poolPath, {}, changed ? "renamed" : "unchanged");
        document["pool"].erase("devices");
        document["pool"]["old_name"] = name;
        PrintDocument(context, document);
    } else if (changed) {
        PrintLine(context, "Renamed pool " + Quoted(name) + " to " + Quoted(newName));
    } else {
        PrintLine(context, "Pool " + Quoted(name) + " is already named " + Quoted(newName));
    }
}

void RunPoolDestroy(CommandContext& context, const std::string& name) {
    std::string action = "cannot destroy pool " + Quoted(name);
    std::vector<Pool> pools = context.session.Configuration(action);
    const Pool& pool = FindPool(pools, name);
    {
        Spinner spinner(context.progress);
        context.session.DestroyPool(pool.ObjectPath, action);
    }
    if (context.json) {
        PrintDocument(context,
                      PoolChangeDocument(name, pool.ObjectPath, Devnodes(pool), "destroyed"));
    } else {
        PrintLine(context, "Destroyed pool " + Quoted(name));
    }
}

}  // namespace PoolbridgeCli
