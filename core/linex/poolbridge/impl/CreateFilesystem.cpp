#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {

// Creates one filesystem in the pool. The reply is ([(filesystem, name)...], return code,
// message); only the first result's path is read, and only after the daemon agreed.
Common::Error CreateFilesystem(DBusConnection* connection, std::string const& poolPath,
                               std::string const& name, std::string& filesystemPath) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(CreateFilesystemCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        connection, CreateFilesystemCall, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.StringArray({name}); },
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

}  // namespace DuravOd::Impl
