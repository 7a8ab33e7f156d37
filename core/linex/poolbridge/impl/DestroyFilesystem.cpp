// SPDX-License-Identifier: MIT
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/NewerReplyReaders.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {
namespace {

// Asks the owning pool to destroy one filesystem; the UUIDs the daemon lists are not read.
Common::Error DestroyFilesystemOn1(const ClientChannel& channel, const std::string& poolPath,
                                   const std::string& filesystemPath) {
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
        channel, DestroyFilesystemCall, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.ObjectPathArray({filesystemPath}); },
        [&](DBusMessageIter& reply) {
            return CheckResultAfterFirstValue(
                reply, CallLocation(DestroyFilesystemCall, &CallSite::refusedLine));
        });
}

// The reply is ((changed, UUIDs), return code, message); a path that names no filesystem is
// skipped by the daemon, as it was by 1.x.
Common::Error DestroyFilesystemOnNewer(const ClientChannel& channel, const ApiGeneration& api,
                                       const std::string& poolPath,
                                       const std::string& filesystemPath) {
    const CallSite& call = *api.calls.destroyFilesystem;
    if (Common::Error invalid =
            ValidateObjectPath(CallLocation(call, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(call, &CallSite::invalidFilesystemPathLine), filesystemPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        channel, call, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.ObjectPathArray({filesystemPath}); },
        [&call](DBusMessageIter& reply) {
            bool changed = false;
            DBusMessageIter uuids;
            return CheckChangedResult(reply, call, changed, uuids);
        });
}

}  // namespace

Common::Error DestroyFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                                const std::string& poolPath, const std::string& filesystemPath) {
    if (api.major == Stratis1Api.major) {
        return DestroyFilesystemOn1(channel, poolPath, filesystemPath);
    }
    return DestroyFilesystemOnNewer(channel, api, poolPath, filesystemPath);
}

}  // namespace DuravOd::Impl
