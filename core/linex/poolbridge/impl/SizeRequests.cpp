// SPDX-License-Identifier: MIT
#include "poolbridge/impl/SizeRequests.h"

#include <cstring>

#include "common/ErrorRecords.h"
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

// A fetched value is (true, variant holding the text) or (false, the daemon's reason it has
// none, stored as the empty text).
Common::Error StoreFetched(const DBusMessageIter& value, std::string& field, ByteSizes sizes) {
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
    if (sizes == ByteSizes::AsGiven) {
        return ExtractFromDBusVariant<DBUS_TYPE_STRING>(field, member);
    }
    std::string bytes;
    if (Common::Error read = ExtractFromDBusVariant<DBUS_TYPE_STRING>(bytes, member);
        read.Failed()) {
        return read;
    }
    return SectorsFromBytes(bytes.c_str(), field);
}

}  // namespace

SizeRequest PoolSizeRequest(std::string& path, std::string& totalSize, std::string& totalUsed) {
    return {&path, &PoolKeys, &totalSize, &totalUsed};
}

SizeRequest BlockDevSizeRequest(std::string& path, std::string& totalSize) {
    return {&path, &BlockDevKeys, &totalSize};
}

SizeRequest VolumeSizeRequest(std::string& path, std::string& used) {
    return {&path, &VolumeKeys, nullptr, nullptr, &used};
}

Common::Error ReadSizes(const SizeRequest& request, const DBusMessageIter& reply, ByteSizes sizes) {
    return IterateDBusDict(reply, [&request, sizes](const char* key, const DBusMessageIter& value) {
        if (request.totalSize != nullptr && std::strcmp(key, TotalPhysicalSizeKey) == 0) {
            return StoreFetched(value, *request.totalSize, sizes);
        }
        if (request.totalUsed != nullptr && std::strcmp(key, TotalPhysicalUsedKey) == 0) {
            return StoreFetched(value, *request.totalUsed, sizes);
        }
        if (request.used != nullptr && std::strcmp(key, UsedKey) == 0) {
            return StoreFetched(value, *request.used, ByteSizes::AsGiven);
        }
        return Common::SuccessError;
    });
}

Common::Error FetchRequestedSizes(const ClientChannel& channel, const CallSite& call,
                                  const RaiseSite& unaskablePath, const char* keysArgument,
                                  const std::vector<SizeRequest>& requests, ByteSizes sizes) {
    // Keys of a string-keyed reply need not be object paths, and libdbus aborts on a call to
    // a path it refuses.
    for (const SizeRequest& request : requests) {
        if (!dbus_validate_path(request.path->c_str(), nullptr)) {
            return Common::MakeError(Common::UnexpectedReply, ClientLocation(unaskablePath));
        }
    }
    return CallEach(
        channel, call, requests.size(),
        [&requests](std::size_t index) { return requests[index].path->c_str(); },
        [&requests, keysArgument](MessageWriter& writer, std::size_t index) {
            writer.StringArray(*requests[index].keys, keysArgument);
        },
        [&requests, sizes](std::size_t index, const DBusMessageIter& reply) {
            return ReadSizes(requests[index], reply, sizes);
        });
}

}  // namespace DuravOd::Impl
