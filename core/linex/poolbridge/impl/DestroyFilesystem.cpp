#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {

// Asks the owning pool to destroy one filesystem; the UUIDs the daemon lists are not read.
Common::Error DestroyFilesystem(DBusConnection* connection, std::string const& poolPath,
                                std::string const& filesystemPath) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(DestroyFilesystemCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(DestroyFilesystemCall, &CallSite::invalidFilesystemPathLine),
            filesystemPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        connection, DestroyFilesystemCall, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.ObjectPathArray({filesystemPath}); },
        [&](DBusMessageIter& reply) {
            return CheckResultAfterFirstValue(
                reply, CallLocation(DestroyFilesystemCall, &CallSite::refusedLine));
        });
}

}  // namespace DuravOd::Impl
