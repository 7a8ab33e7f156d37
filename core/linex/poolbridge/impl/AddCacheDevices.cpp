#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {

// Adds cache devices to the pool; the new block devices the daemon lists are not read.
Common::Error AddCacheDevices(DBusConnection* connection, std::string const& poolPath,
                              std::vector<std::string> const& devices) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(AddCacheDevicesCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        connection, AddCacheDevicesCall, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.StringArray(devices); },
        [](DBusMessageIter& reply) {
            return CheckResultAfterFirstValue(
                reply, CallLocation(AddCacheDevicesCall, &CallSite::refusedLine));
        });
}

}  // namespace DuravOd::Impl
