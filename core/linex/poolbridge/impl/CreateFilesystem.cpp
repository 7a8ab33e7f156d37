// SPDX-License-Identifier: MIT
#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/NewerReplyReaders.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {
namespace {

// Creates one filesystem in the pool. The reply is ([(filesystem, name)...], return code,
// message); only the first result's path is read, and only after the daemon agreed.
Common::Error CreateFilesystemOn1(const ClientChannel& channel, const std::string& poolPath,
                                  const std::string& name, std::string& filesystemPath) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(CreateFilesystemCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        channel, CreateFilesystemCall, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.StringArray({name}, "The filesystem name"); },
        [&](DBusMessageIter& reply) -> Common::Error {
            auto refused = CallLocation(CreateFilesystemCall, &CallSite::refusedLine);
            if (Common::Error result = CheckResultAfterFirstValue(reply, refused);
                result.Failed()) {
                return result;
            }
            DBusMessageIter firstResult = reply;
            const char* path = nullptr;
            Common::Error read =
                EnterFirstMember(firstResult) && EnterFirstMember(firstResult)
                    ? ExtractFromDBusValue<DBUS_TYPE_OBJECT_PATH>(path, firstResult)
                    : UnexpectedValueError();
            if (read.Failed()) {
                return RequestFailed(CallLocation(CreateFilesystemCall, &CallSite::pathUnreadLine),
                                     read);
            }
            filesystemPath = path;
            return Common::SuccessError;
        });
}

// 2.x takes the names, 3.x each name with a size, here none: the daemon's default. The reply
// is ((changed, [(filesystem, name)...]), return code, message). Not changed means a
// filesystem of that name is there already.
Common::Error CreateFilesystemOnNewer(const ClientChannel& channel, const ApiGeneration& api,
                                      const std::string& poolPath, const std::string& name,
                                      std::string& filesystemPath) {
    const CallSite& call = *api.calls.createFilesystem;
    if (Common::Error invalid =
            ValidateObjectPath(CallLocation(call, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        channel, call, poolPath.c_str(),
        [&](MessageWriter& writer) {
            if (api.major >= Stratis3Api.major) {
                writer.NamesWithoutSize({name}, "The filesystem name");
            } else {
                writer.StringArray({name}, "The filesystem name");
            }
        },
        [&](DBusMessageIter& reply) {
            return ReadCreatedPath(reply, call, name.c_str(), CreatedShape::List, filesystemPath);
        });
}

}  // namespace

Common::Error CreateFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                               const std::string& poolPath, const std::string& name,
                               std::string& filesystemPath) {
    if (api.major == Stratis1Api.major) {
        return CreateFilesystemOn1(channel, poolPath, name, filesystemPath);
    }
    return CreateFilesystemOnNewer(channel, api, poolPath, name, filesystemPath);
}

}  // namespace DuravOd::Impl
