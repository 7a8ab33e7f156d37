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

// Creates a pool on the manager with redundancy (TRUE, 0). The reply is ((pool, block devices),
// return code, message); only the pool's path is read, and only after the daemon agreed.
Common::Error CreatePoolOn1(const ClientChannel& channel, const std::string& name,
                            const std::vector<std::string>& devices, std::string& poolPath) {
    return CallMethod(
        channel, CreatePoolCall, ManagerPath,
        [&](MessageWriter& writer) {
            writer.String(name, "The pool name");
            writer.BoolUint16Struct(true, 0);
            writer.StringArray(devices, "A device path");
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

// 2.x takes the 1.x arguments, 3.x also "no encryption" for the key and Clevis arguments;
// both with "no redundancy" (false, 0). The reply is ((changed, (pool, block devices)), return
// code, message). Not changed means a pool of that name is there already.
Common::Error CreatePoolOnNewer(const ClientChannel& channel, const ApiGeneration& api,
                                const std::string& name, const std::vector<std::string>& devices,
                                std::string& poolPath) {
    const CallSite& call = *api.calls.createPool;
    return CallMethod(
        channel, call, api.managerPath,
        [&](MessageWriter& writer) {
            writer.String(name, "The pool name");
            writer.BoolUint16Struct(false, 0);
            writer.StringArray(devices, "A device path");
            if (api.major >= Stratis3Api.major) {
                writer.BoolStringStruct(false, "");
                writer.BoolStringPairStruct(false, "", "");
            }
        },
        [&](DBusMessageIter& reply) {
            return ReadCreatedPath(reply, call, name.c_str(), CreatedShape::One, poolPath);
        });
}

}  // namespace

Common::Error CreatePool(const ClientChannel& channel, const ApiGeneration& api,
                         const std::string& name, const std::vector<std::string>& devices,
                         std::string& poolPath) {
    if (api.major == Stratis1Api.major) {
        return CreatePoolOn1(channel, name, devices, poolPath);
    }
    return CreatePoolOnNewer(channel, api, name, devices, poolPath);
}

}  // namespace DuravOd::Impl
