#include "poolbridge/impl/FetchedSizes.h"

#include <cstring>
#include <string>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ApiGeneration.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/IterateDBusDict.h"
#include "poolbridge/impl/NewerReplyReaders.h"
#include "poolbridge/impl/PipelinedCalls.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {
namespace {

constexpr char TotalPhysicalSizeKey[] = "TotalPhysicalSize";
constexpr char TotalPhysicalUsedKey[] = "TotalPhysicalUsed";
constexpr char UsedKey[] = "Used";

const std::vector<std::string> PoolKeys = {TotalPhysicalSizeKey, TotalPhysicalUsedKey};
const std::vector<std::string> BlockDevKeys = {TotalPhysicalSizeKey};
const std::vector<std::string> VolumeKeys = {UsedKey};

// One object to ask, and where its answers go; a null field is not asked for.
struct SizeRequest {
    const std::string* path;
    const std::vector<std::string>* keys;
    std::string* totalSize = nullptr;
    std::string* totalUsed = nullptr;
    std::string* used = nullptr;
};

// A fetched value is (true, value) or (false, the daemon's reason it has none).
Common::Error ReadFetched(const DBusMessageIter& value, bool& present, const char*& text) {
    DBusMessageIter member = value;
    if (!EnterStruct(member)) {
        return UnexpectedValueError();
    }
    dbus_bool_t flag = FALSE;
    if (Common::Error read = ExtractFromDBusValue<DBUS_TYPE_BOOLEAN>(flag, member); read.Failed()) {
        return read;
    }
    present = flag;
    if (!present) {
        return Common::SuccessError;
    }
    dbus_message_iter_next(&member);
    if (dbus_message_iter_get_arg_type(&member) != DBUS_TYPE_VARIANT) {
        return UnexpectedVariantError();
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(&member, &inner);
    return ExtractFromDBusValue<DBUS_TYPE_STRING>(text, inner);
}

Common::Error StoreFetched(const DBusMessageIter& value, std::string& field, bool inSectors) {
    bool present = false;
    const char* text = nullptr;
    if (Common::Error read = ReadFetched(value, present, text); read.Failed()) {
        return read;
    }
    if (!present) {
        field.clear();
        return Common::SuccessError;
    }
    if (inSectors) {
        return SectorsFromBytes(text, field);
    }
    field = text;
    return Common::SuccessError;
}

// Keys the daemon added beyond those asked for are skipped unread.
Common::Error ReadSizes(const SizeRequest& request, const DBusMessageIter& reply) {
    return IterateDBusDict(reply, [&request](const char* key, const DBusMessageIter& value) {
        if (request.totalSize != nullptr && std::strcmp(key, TotalPhysicalSizeKey) == 0) {
            return StoreFetched(value, *request.totalSize, true);
        }
        if (request.totalUsed != nullptr && std::strcmp(key, TotalPhysicalUsedKey) == 0) {
            return StoreFetched(value, *request.totalUsed, true);
        }
        if (request.used != nullptr && std::strcmp(key, UsedKey) == 0) {
            return StoreFetched(value, *request.used, false);
        }
        return Common::SuccessError;
    });
}

SizeRequest PoolRequest(StratisPool& pool) {
    return {&pool.ObjectPath, &PoolKeys, &pool.TotalPhysicalSize, &pool.TotalPhysicalUsed};
}
SizeRequest BlockDevRequest(StratisBlockDev& blockDev) {
    return {&blockDev.ObjectPath, &BlockDevKeys, &blockDev.TotalPhysicalSize};
}
SizeRequest VolumeRequest(StratisVolume& volume) {
    return {&volume.ObjectPath, &VolumeKeys, nullptr, nullptr, &volume.Used};
}

std::vector<SizeRequest> SizeRequests(std::vector<StratisPool>& pools) {
    std::vector<SizeRequest> requests;
    for (StratisPool& pool : pools) {
        if (!pool.ObjectPath.empty()) {
            requests.push_back(PoolRequest(pool));
        }
        for (StratisBlockDev& blockDev : pool.BlockDevs) {
            requests.push_back(BlockDevRequest(blockDev));
        }
        for (StratisVolume& volume : pool.Volumes) {
            requests.push_back(VolumeRequest(volume));
        }
    }
    return requests;
}

}  // namespace

Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisPool& pool) {
    return ReadSizes(PoolRequest(pool), reply);
}
Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisBlockDev& blockDev) {
    return ReadSizes(BlockDevRequest(blockDev), reply);
}
Common::Error ReadFetchedSizes(const DBusMessageIter& reply, StratisVolume& volume) {
    return ReadSizes(VolumeRequest(volume), reply);
}

Common::Error FetchSizes(const ClientChannel& channel, std::vector<StratisPool>& pools) {
    const std::vector<SizeRequest> requests = SizeRequests(pools);
    // Keys of a string-keyed reply need not be object paths, and libdbus aborts on a call to
    // a path it refuses.
    for (const SizeRequest& request : requests) {
        if (!dbus_validate_path(request.path->c_str(), nullptr)) {
            return Common::MakeError(Common::UnexpectedReply, ClientLocation(UnaskablePathSite));
        }
    }
    return CallEach(
        channel, FetchProperties2Call, requests.size(),
        [&requests](std::size_t index) { return requests[index].path->c_str(); },
        [&requests](MessageWriter& writer, std::size_t index) {
            writer.StringArray(*requests[index].keys, "A property name");
        },
        [&requests](std::size_t index, const DBusMessageIter& reply) {
            return ReadSizes(requests[index], reply);
        });
}

}  // namespace DuravOd::Impl
