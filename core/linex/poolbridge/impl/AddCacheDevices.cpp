// SPDX-License-Identifier: MIT
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/NewerReplyReaders.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {
namespace {

constexpr char HasCacheProperty[] = "HasCache";

// Adds cache devices to the pool; the new block devices the daemon lists are not read.
Common::Error AddCacheDevicesOn1(const ClientChannel& channel, const std::string& poolPath,
                                 const std::vector<std::string>& devices) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(AddCacheDevicesCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    return CallMethod(
        channel, AddCacheDevicesCall, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.StringArray(devices, "A device path"); },
        [](DBusMessageIter& reply) {
            return CheckResultAfterFirstValue(
                reply, CallLocation(AddCacheDevicesCall, &CallSite::refusedLine));
        });
}

// The reply is ((changed, block devices), return code, message); nothing new to add is not a
// failure, as it was not for 1.x.
Common::Error AddDevices(const ClientChannel& channel, const CallSite& call,
                         const std::string& poolPath, const std::vector<std::string>& devices) {
    return CallMethod(
        channel, call, poolPath.c_str(),
        [&](MessageWriter& writer) { writer.StringArray(devices, "A device path"); },
        [&call](DBusMessageIter& reply) {
            bool changed = false;
            DBusMessageIter added;
            return CheckChangedResult(reply, call, changed, added);
        });
}

// 3.x "HasCache" of the pool's revision 0 interface.
Common::Error HasCache(const ClientChannel& channel, const ApiGeneration& api,
                       const std::string& poolPath, bool& hasCache) {
    dbus_bool_t value = FALSE;
    Common::Error result = CallMethod(
        channel, *api.calls.getHasCache, poolPath.c_str(),
        [&api](MessageWriter& writer) { writer.Strings(api.poolInterface, HasCacheProperty); },
        [&value](DBusMessageIter& reply) {
            return ExtractFromDBusVariant<DBUS_TYPE_BOOLEAN>(value, reply);
        });
    if (!result.Failed()) {
        hasCache = value;
    }
    return result;
}

// 2.x base AddCacheDevs makes the cache tier when the pool has none, as 1.x did; 3.x needs
// InitCache for the first cache devices.
Common::Error AddCacheDevicesOnNewer(const ClientChannel& channel, const ApiGeneration& api,
                                     const std::string& poolPath,
                                     const std::vector<std::string>& devices) {
    const CallSite& addCall = *api.calls.addCacheDevices;
    if (Common::Error invalid =
            ValidateObjectPath(CallLocation(addCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    if (api.calls.initCache == nullptr) {
        return AddDevices(channel, addCall, poolPath, devices);
    }
    bool hasCache = false;
    if (Common::Error result = HasCache(channel, api, poolPath, hasCache); result.Failed()) {
        return result;
    }
    return AddDevices(channel, hasCache ? addCall : *api.calls.initCache, poolPath, devices);
}

}  // namespace

Common::Error AddCacheDevices(const ClientChannel& channel, const ApiGeneration& api,
                              const std::string& poolPath,
                              const std::vector<std::string>& devices) {
    if (api.major == Stratis1Api.major) {
        return AddCacheDevicesOn1(channel, poolPath, devices);
    }
    return AddCacheDevicesOnNewer(channel, api, poolPath, devices);
}

}  // namespace DuravOd::Impl
