#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {

// Creates a pool on the manager with redundancy (TRUE, 0). The reply is ((pool, block devices),
// return code, message); only the pool's path is read, and only after the daemon agreed.
Common::Error CreatePool(DBusConnection* connection, std::string const& name,
                         std::vector<std::string> const& devices, std::string& poolPath) {
    return CallMethod(
        connection, CreatePoolCall, ManagerPath,
        [&](MessageWriter& writer) {
            writer.String(name.c_str());
            writer.BoolUint16Struct(true, 0);
            writer.StringArray(devices);
        },
        [&](DBusMessageIter& reply) -> Common::Error {
            auto refused = CallLocation(CreatePoolCall, &CallSite::refusedLine);
            if (Common::Error result = CheckResultAfterFirstValue(reply, refused);
                result.Failed()) {
                return result;
            }
            DBusMessageIter pool = reply;
            const char* path = nullptr;
            Common::Error read = EnterFirstMember(pool)
                                     ? ExtractFromDBusValue<DBUS_TYPE_OBJECT_PATH>(path, pool)
                                     : UnexpectedValueError();
            if (read.Failed()) {
                return RequestFailed(CallLocation(CreatePoolCall, &CallSite::pathUnreadLine), read);
            }
            poolPath = path;
            return Common::SuccessError;
        });
}

}  // namespace DuravOd::Impl
