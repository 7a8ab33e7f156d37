// SPDX-License-Identifier: MIT
#include "JsonSchema.h"

#include <string_view>

#include "ErrorExplanation.h"
#include "GuidFormat.h"
#include "Listing.h"
#include "SizeFormat.h"
#include "StateNames.h"
#include "TimeFormat.h"
#include "hostcore/ErrorReader.h"

namespace PoolbridgeCli {
namespace {

using json = nlohmann::ordered_json;

json SizeJson(std::optional<uint64_t> bytes) {
    return bytes ? json(*bytes) : json(nullptr);
}

json StateJson(const std::optional<uint16_t>& state, std::string (*name)(uint16_t)) {
    return state ? json(name(*state)) : json(nullptr);
}

json RecordFields(const Common::ErrorInfo* record) {
    json fields = json::object();
    std::string_view names = Common::ErrorFieldNames(record);
    while (!names.empty()) {
        size_t comma = names.find(',');
        std::string name(names.substr(0, comma));
        if (const char* text = Common::ErrorTextField(record, name.c_str())) {
            fields[name] = text;
        } else {
            fields[name] = Common::ErrorIntField(record, name.c_str());
        }
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return fields;
}

json RecordJson(const Common::ErrorInfo* record) {
    const char* codeName = Common::ErrorCodeName(record->code);
    const char* function = record->location.function;
    return {
        {"code", record->code},
        {"code_name", codeName ? json(codeName) : json(nullptr)},
        {"function", function ? json(function) : json(nullptr)},
        {"line", record->location.line},
        {"fields", RecordFields(record)},
    };
}

}  // namespace

json VersionDocument(const std::string& version) {
    return {{"version", version}};
}

json ClientVersionDocument(const std::string& clientVersion,
                           const std::optional<std::string>& daemonVersion) {
    return {
        {"version", clientVersion},
        {"daemon_version", daemonVersion ? json(*daemonVersion) : json(nullptr)},
    };
}

json PoolJson(const Pool& pool) {
    std::optional<uint64_t> total = pool.TotalPhysicalSizeBytes;
    std::optional<uint64_t> used = pool.TotalPhysicalUsedBytes;
    return {
        {"name", pool.Name},
        {"uuid", pool.Uuid},
        {"object_path", pool.ObjectPath},
        {"placeholder", pool.ObjectPath.empty()},
        {"total_bytes", SizeJson(total)},
        {"used_bytes", SizeJson(used)},
        {"free_bytes", SizeJson(FreeBytes(total, used))},
        {"blockdev_count", pool.BlockDevs.size()},
        {"filesystem_count", pool.Volumes.size()},
        {"state", StateJson(pool.State, PoolStateName)},
        {"extend_state", StateJson(pool.ExtendState, PoolExtendStateName)},
        {"space_state", StateJson(pool.SpaceState, PoolSpaceStateName)},
        {"healthy", PoolIsHealthy(pool)},
    };
}

json FilesystemJson(const Pool& pool, const Filesystem& filesystem) {
    std::string created = Rfc3339Utc(filesystem.CreatedTime);
    return {
        {"pool", pool.Name},
        {"pool_object_path", pool.ObjectPath},
        {"name", filesystem.Name},
        {"uuid", filesystem.Uuid},
        {"object_path", filesystem.ObjectPath},
        {"devnode", filesystem.Devnode},
        {"used_bytes", SizeJson(filesystem.UsedBytes)},
        {"created", created.empty() ? json(nullptr) : json(created)},
    };
}

json BlockdevJson(const Pool& pool, const Blockdev& blockdev) {
    return {
        {"pool", pool.Name},
        {"pool_object_path", pool.ObjectPath},
        {"devnode", blockdev.Devnode},
        {"uuid", blockdev.Uuid},
        {"object_path", blockdev.ObjectPath},
        {"tier", TierName(blockdev.Tier)},
        {"tier_code", blockdev.Tier},
        {"size_bytes", SizeJson(blockdev.TotalPhysicalSizeBytes)},
        {"state", StateJson(blockdev.State, BlockdevStateName)},
        {"healthy", BlockdevIsHealthy(blockdev)},
    };
}

json PoolChangeDocument(const std::string& name, const std::string& objectPath,
                        const std::vector<std::string>& devices, const char* change) {
    return {
        {"pool", {{"name", name}, {"object_path", objectPath}, {"devices", devices}}},
        {"change", change},
    };
}

json FilesystemChangeDocument(const std::string& pool, const std::string& name,
                              const std::string& objectPath, const char* change) {
    return {
        {"filesystem", {{"pool", pool}, {"name", name}, {"object_path", objectPath}}},
        {"change", change},
    };
}

json UuidDocument(const std::string& text, const Common::Guid& guid) {
    return {
        {"uuid", text},
        {"guid", FormatGuid(guid)},
        {"data1", guid.data1},
        {"data2", guid.data2},
        {"data3", guid.data3},
        {"data4", std::vector<unsigned>(guid.data4, guid.data4 + sizeof guid.data4)},
    };
}

json ErrorChainJson(const Common::Error& error) {
    json chain = json::array();
    for (const Common::ErrorInfo* record = error.Head(); record != nullptr;
         record = record->cause) {
        chain.push_back(RecordJson(record));
    }
    return chain;
}

json FailureDocument(const Failure& failure) {
    json error = {
        {"kind", KindName(failure.kind)},
        {"exit_code", ToStatus(ExitCodeOf(failure.kind))},
        {"message", failure.what()},
    };
    if (failure.daemonAnswer) {
        error["return_code"] = failure.daemonAnswer->returnCode;
        error["return_name"] = ReturnCodeName(failure.daemonAnswer->returnCode);
        error["daemon_message"] = failure.daemonAnswer->message;
    }
    if (failure.dbusError) {
        error["dbus_name"] = failure.dbusError->name;
        error["dbus_message"] = failure.dbusError->message;
    }
    error["chain"] = failure.chain ? ErrorChainJson(*failure.chain) : json::array();
    return {{"error", error}};
}

std::string DumpJson(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace PoolbridgeCli
