// SPDX-License-Identifier: MIT
#include <nlohmann/json.hpp>

#include <algorithm>

#include "Commands.h"
#include "DeviceReport.h"
#include "JsonSchema.h"
#include "Listing.h"
#include "NameResolution.h"
#include "SizeFormat.h"
#include "Spinner.h"
#include "Table.h"
#include "TimeFormat.h"
#include "Wording.h"

namespace PoolbridgeCli {
namespace {

void PrintFilesystemTable(CommandContext& context, const std::vector<FilesystemEntry>& entries) {
    Table table({{"Pool"}, {"Name"}, {"Used", Align::Right}, {"Created"}, {"Device"}, {"UUID"}});
    for (const FilesystemEntry& entry : entries) {
        table.AddRow({PoolLabel(*entry.pool), entry.filesystem->Name,
                      FormatBinarySize(entry.filesystem->UsedBytes),
                      LocalMinutes(entry.filesystem->CreatedTime), entry.filesystem->Devnode,
                      entry.filesystem->Uuid});
    }
    table.Render(context.out);
}

std::string QuotedList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + Quoted(name);
    }
    return text;
}

}  // namespace

void RunFilesystemList(CommandContext& context, const std::optional<std::string>& pool) {
    std::vector<Pool> pools = context.session.Configuration("cannot list filesystems");
    std::vector<const Pool*> shown =
        pool ? std::vector{&FindPool(pools, *pool)} : PoolsInOrder(pools);
    std::vector<FilesystemEntry> entries = FilesystemsInOrder(shown);
    if (!context.json) {
        PrintFilesystemTable(context, entries);
        return;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FilesystemEntry& entry : entries) {
        list.push_back(FilesystemJson(*entry.pool, *entry.filesystem));
    }
    PrintDocument(context, {{"filesystems", list}});
}

void RunFilesystemCreate(CommandContext& context, const std::string& pool,
                         const std::string& name) {
    std::string action = "cannot create filesystem " + Quoted(name) + " in pool " + Quoted(pool);
    std::vector<Pool> pools = context.session.Configuration(action);
    const Pool& found = FindPool(pools, pool);
    std::string filesystemPath;
    {
        Spinner spinner(context.progress);
        filesystemPath = context.session.CreateFilesystem(found.ObjectPath, name, action);
    }
    if (context.json) {
        PrintDocument(context, FilesystemChangeDocument(pool, name, filesystemPath, "created"));
    } else {
        PrintLine(context, "Created filesystem " + Quoted(name) + " in pool " + Quoted(pool) +
                               " (" + filesystemPath + ")");
    }
}

void RunFilesystemSnapshot(CommandContext& context, const std::string& pool,
                           const std::string& origin, const std::string& snapshot) {
    std::string action = "cannot snapshot filesystem " + Quoted(origin) + " of pool " +
                         Quoted(pool) + " as " + Quoted(snapshot);
    std::vector<Pool> pools = context.session.Configuration(action);
    const Pool& found = FindPool(pools, pool);
    const Filesystem& filesystem = FindFilesystem(found, origin);
    std::string snapshotPath;
    {
        Spinner spinner(context.progress);
        snapshotPath = context.session.SnapshotFilesystem(found.ObjectPath, filesystem.ObjectPath,
                                                          snapshot, action);
    }
    if (context.json) {
        nlohmann::ordered_json document =
            FilesystemChangeDocument(pool, snapshot, snapshotPath, "snapshot-created");
        document["filesystem"]["origin"] = origin;
        PrintDocument(context, document);
    } else {
        PrintLine(context, "Created snapshot " + Quoted(snapshot) + " of filesystem " +
                               Quoted(origin) + " in pool " + Quoted(pool) + " (" + snapshotPath +
                               ")");
    }
}

void RunFilesystemRename(CommandContext& context, const std::string& pool, const std::string& name,
                         const std::string& newName) {
    std::string action = "cannot rename filesystem " + Quoted(name) + " of pool " + Quoted(pool);
    std::vector<Pool> pools = context.session.Configuration(action);
    const Filesystem& filesystem = FindFilesystem(FindPool(pools, pool), name);
    bool changed = false;
    {
        Spinner spinner(context.progress);
        changed = context.session.RenameFilesystem(filesystem.ObjectPath, newName, action);
    }
    if (context.json) {
        nlohmann::ordered_json document = FilesystemChangeDocument(
            pool, newName, filesystem.ObjectPath, changed ? "renamed" : "unchanged");
        document["filesystem"]["old_name"] = name;
        PrintDocument(context, document);
    } else if (changed) {
        PrintLine(context, "Renamed filesystem " + Quoted(name) + " of pool " + Quoted(pool) +
                               " to " + Quoted(newName));
    } else {
        PrintLine(context, "Filesystem " + Quoted(name) + " of pool " + Quoted(pool) +
                               " is already named " + Quoted(newName));
    }
}

// Every name is looked up before anything is destroyed, so that a typo destroys nothing.
void RunFilesystemDestroy(CommandContext& context, const std::string& pool,
                          const std::vector<std::string>& names) {
    std::vector<std::string> distinct = Distinct(names);
    std::string action = "cannot destroy " +
                         std::string(distinct.size() == 1 ? "filesystem " : "filesystems ") +
                         QuotedList(distinct) + " of pool " + Quoted(pool);
    std::vector<Pool> pools = context.session.Configuration(action);
    const Pool& found = FindPool(pools, pool);
    std::vector<const Filesystem*> filesystems;
    std::vector<std::string> paths;
    for (const std::string& name : distinct) {
        filesystems.push_back(&FindFilesystem(found, name));
        paths.push_back(filesystems.back()->ObjectPath);
    }
    std::vector<std::string> destroyedUuids;
    {
        Spinner spinner(context.progress);
        destroyedUuids = context.session.DestroyFilesystems(found.ObjectPath, paths, action);
    }
    auto destroyed = [&](const Filesystem* filesystem) {
        return std::find(destroyedUuids.begin(), destroyedUuids.end(), filesystem->Uuid) !=
               destroyedUuids.end();
    };
    if (context.json) {
        if (filesystems.size() == 1) {
            const char* change = destroyed(filesystems[0]) ? "destroyed" : "unchanged";
            PrintDocument(context, FilesystemChangeDocument(pool, distinct[0], paths[0], change));
            return;
        }
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Filesystem* filesystem : filesystems) {
            list.push_back({{"pool", pool},
                            {"name", filesystem->Name},
                            {"object_path", filesystem->ObjectPath},
                            {"destroyed", destroyed(filesystem)}});
        }
        PrintDocument(context, {{"filesystems", list}, {"change", "destroyed"}});
        return;
    }
    std::vector<std::string> gone;
    std::vector<std::string> kept;
    for (const Filesystem* filesystem : filesystems) {
        (destroyed(filesystem) ? gone : kept).push_back(filesystem->Name);
    }
    std::string text = "Destroyed " +
                       std::string(gone.size() == 1 ? "filesystem " : "filesystems ") +
                       QuotedList(gone) + " of pool " + Quoted(pool);
    if (gone.empty()) {
        text = "Destroyed no filesystem of pool " + Quoted(pool);
    }
    if (!kept.empty()) {
        text += " (the daemon kept " + QuotedList(kept) + ")";
    }
    PrintLine(context, text);
}

}  // namespace PoolbridgeCli
