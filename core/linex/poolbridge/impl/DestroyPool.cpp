#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {

// Asks the manager to destroy the pool; whether the daemon says it destroyed something is
// not read.
Common::Error DestroyPool(DBusConnection* connection, std::string const& poolPath) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(DestroyPoolCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        connection, DestroyPoolCall, ManagerPath,
        [&](MessageWriter& writer) { writer.ObjectPath(poolPath); },
        [](DBusMessageIter& reply) {
            return CheckResultAfterFirstValue(
                reply, CallLocation(DestroyPoolCall, &CallSite::refusedLine));
        });
}

}  // namespace DuravOd::Impl
