#include "poolbridge/impl/DetailsFetchedSizes.h"

#include <cstring>
#include <string>

#include "common/ErrorRecords.h"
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

std::vector<SizeRequest> SizeRequests(std::vector<StratisPoolDetails>& pools) {
    std::vector<SizeRequest> requests;
    for (StratisPoolDetails& pool : pools) {
        if (!pool.ObjectPath.empty()) {
            requests.push_back(
                {&pool.ObjectPath, &PoolKeys, &pool.TotalPhysicalSize, &pool.TotalPhysicalUsed});
        }
        for (StratisBlockDevDetails& dev : pool.BlockDevs) {
            requests.push_back({&dev.ObjectPath, &BlockDevKeys, &dev.TotalPhysicalSize});
        }
        for (StratisVolumeDetails& volume : pool.Volumes) {
            requests.push_back({&volume.ObjectPath, &VolumeKeys, nullptr, nullptr, &volume.Used});
        }
    }
    return requests;
}

// A fetched value is (true, variant holding the text) or (false, the daemon's reason).
Common::Error StoreFetched(const DBusMessageIter& value, std::string& field) {
    DBusMessageIter member = value;
    if (!EnterStruct(member)) {
        return UnexpectedValueError();
    }
    dbus_bool_t present = FALSE;
    if (Common::Error read = ExtractFromDBusValue<DBUS_TYPE_BOOLEAN>(present, member);
        read.Failed()) {
        return read;
    }
    if (!present) {
        field.clear();
        return Common::SuccessError;
    }
    dbus_message_iter_next(&member);
    return ExtractFromDBusVariant<DBUS_TYPE_STRING>(field, member);
}

// Keys the daemon added beyond those asked for are skipped unread.
Common::Error ReadSizes(const SizeRequest& request, const DBusMessageIter& reply) {
    return IterateDBusDict(reply, [&request](const char* key, const DBusMessageIter& value) {
        if (request.totalSize != nullptr && std::strcmp(key, TotalPhysicalSizeKey) == 0) {
            return StoreFetched(value, *request.totalSize);
        }
        if (request.totalUsed != nullptr && std::strcmp(key, TotalPhysicalUsedKey) == 0) {
            return StoreFetched(value, *request.totalUsed);
        }
        if (request.used != nullptr && std::strcmp(key, UsedKey) == 0) {
            return StoreFetched(value, *request.used);
        }
        return Common::SuccessError;
    });
}

}  // namespace

Common::Error FetchDetailSizes(const ClientChannel& channel,
                               std::vector<StratisPoolDetails>& pools) {
    const std::vector<SizeRequest> requests = SizeRequests(pools);
    // Keys of a string-keyed reply need not be object paths, and libdbus aborts on a call to
    // a path it refuses.
    for (const SizeRequest& request : requests) {
        if (!dbus_validate_path(request.path->c_str(), nullptr)) {
            return Common::MakeError(Common::UnexpectedReply,
                                     ClientLocation(DetailsUnaskablePathSite));
        }
    }
    return CallEach(
        channel, DetailsFetch2Call, requests.size(),
        [&requests](std::size_t index) { return requests[index].path->c_str(); },
        [&requests](MessageWriter& writer, std::size_t index) {
            writer.StringArray(*requests[index].keys);
        },
        [&requests](std::size_t index, const DBusMessageIter& reply) {
            return ReadSizes(requests[index], reply);
        });
}

}  // namespace DuravOd::Impl
