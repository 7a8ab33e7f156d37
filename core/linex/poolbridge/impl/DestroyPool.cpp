// SPDX-License-Identifier: MIT
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/NewerReplyReaders.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {
namespace {

// Asks the manager to destroy the pool; whether the daemon says it destroyed something is
// not read.
Common::Error DestroyPoolOn1(const ClientChannel& channel, const std::string& poolPath) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(DestroyPoolCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        channel, DestroyPoolCall, ManagerPath,
        [&](MessageWriter& writer) { writer.ObjectPath(poolPath); },
        [](DBusMessageIter& reply) {
            return CheckResultAfterFirstValue(
                reply, CallLocation(DestroyPoolCall, &CallSite::refusedLine));
        });
}

// The reply is ((destroyed, pool UUID), return code, message); a pool the daemon does not know
// is not a failure, as it was not for 1.x.
Common::Error DestroyPoolOnNewer(const ClientChannel& channel, const ApiGeneration& api,
                                 const std::string& poolPath) {
    const CallSite& call = *api.calls.destroyPool;
    if (Common::Error invalid =
            ValidateObjectPath(CallLocation(call, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        channel, call, api.managerPath, [&](MessageWriter& writer) { writer.ObjectPath(poolPath); },
        [&call](DBusMessageIter& reply) {
            bool destroyed = false;
            DBusMessageIter uuid;
            return CheckChangedResult(reply, call, destroyed, uuid);
        });
}

}  // namespace

Common::Error DestroyPool(const ClientChannel& channel, const ApiGeneration& api,
                          const std::string& poolPath) {
    if (api.major == Stratis1Api.major) {
        return DestroyPoolOn1(channel, poolPath);
    }
    return DestroyPoolOnNewer(channel, api, poolPath);
}

}  // namespace DuravOd::Impl
