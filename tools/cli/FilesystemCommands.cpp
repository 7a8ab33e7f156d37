#include <nlohmann/json.hpp>

#include "Commands.h"
#include "JsonSchema.h"
#include "Listing.h"
#include "NameResolution.h"
#include "SizeFormat.h"
#include "Table.h"
#include "Wording.h"

namespace PoolbridgeCli {
namespace {

void PrintFilesystemTable(CommandContext& context, const std::vector<FilesystemEntry>& entries) {
    Table table({{"Pool"}, {"Name"}, {"Used", Align::Right}, {"Device"}, {"UUID"}});
    for (const FilesystemEntry& entry : entries) {
        table.AddRow({PoolLabel(*entry.pool), entry.filesystem->Name,
                      FormatBinarySize(BytesFromBytes(entry.filesystem->Used)),
                      entry.filesystem->Devnode, entry.filesystem->Uuid});
    }
    table.Render(context.out);
}

}  // namespace

void RunFilesystemList(CommandContext& context, const std::optional<std::string>& pool) {
    std::vector<DuravOd::StratisPool> pools =
        context.session.Configuration("cannot list filesystems");
    std::vector<const DuravOd::StratisPool*> shown =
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
    std::vector<DuravOd::StratisPool> pools = context.session.Configuration(action);
    const DuravOd::StratisPool& found = FindPool(pools, pool);
    std::string filesystemPath = context.session.CreateFilesystem(found.ObjectPath, name, action);
    if (context.json) {
        PrintDocument(context, FilesystemChangeDocument(pool, name, filesystemPath, "created"));
    } else {
        PrintLine(context, "Created filesystem " + Quoted(name) + " in pool " + Quoted(pool) +
                               " (" + filesystemPath + ")");
    }
}

void RunFilesystemDestroy(CommandContext& context, const std::string& pool,
                          const std::string& name) {
    std::string action = "cannot destroy filesystem " + Quoted(name) + " of pool " + Quoted(pool);
    std::vector<DuravOd::StratisPool> pools = context.session.Configuration(action);
    const DuravOd::StratisPool& found = FindPool(pools, pool);
    const DuravOd::StratisVolume& filesystem = FindFilesystem(found, name);
    context.session.DestroyFilesystem(found.ObjectPath, filesystem.ObjectPath, action);
    if (context.json) {
        PrintDocument(context,
                      FilesystemChangeDocument(pool, name, filesystem.ObjectPath, "destroyed"));
    } else {
        PrintLine(context, "Destroyed filesystem " + Quoted(name) + " of pool " + Quoted(pool));
    }
}

}  // namespace PoolbridgeCli
