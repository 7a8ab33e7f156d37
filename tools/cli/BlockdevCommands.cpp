// SPDX-License-Identifier: MIT
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "JsonSchema.h"
#include "Listing.h"
#include "NameResolution.h"
#include "SizeFormat.h"
#include "StateNames.h"
#include "Table.h"

namespace PoolbridgeCli {
namespace {

void PrintBlockdevTable(CommandContext& context, const std::vector<BlockdevEntry>& entries) {
    Table table({{"Pool"}, {"Device"}, {"Size", Align::Right}, {"Tier"}, {"State"}, {"UUID"}});
    for (const BlockdevEntry& entry : entries) {
        table.AddRow({PoolLabel(*entry.pool), entry.blockdev->Devnode,
                      FormatBinarySize(entry.blockdev->TotalPhysicalSizeBytes),
                      TierName(entry.blockdev->Tier), BlockdevStateText(*entry.blockdev),
                      entry.blockdev->Uuid});
    }
    table.Render(context.out);
}

}  // namespace

void RunBlockdevList(CommandContext& context, const std::optional<std::string>& pool) {
    std::vector<Pool> pools = context.session.Configuration("cannot list block devices");
    std::vector<const Pool*> shown =
        pool ? std::vector{&FindPool(pools, *pool)} : PoolsInOrder(pools);
    std::vector<BlockdevEntry> entries = BlockdevsInOrder(shown);
    if (!context.json) {
        PrintBlockdevTable(context, entries);
        return;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BlockdevEntry& entry : entries) {
        list.push_back(BlockdevJson(*entry.pool, *entry.blockdev));
    }
    PrintDocument(context, {{"blockdevs", list}});
}

}  // namespace PoolbridgeCli
