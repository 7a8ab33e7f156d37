// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {
namespace {

constexpr char HasCacheProperty[] = "HasCache";

// 3.x "HasCache" of the pool's revision 0 interface.
Common::Error HasCache(const ClientChannel& channel, const ApiGeneration& api, const CallSite& site,
                       const std::string& poolPath, bool& hasCache) {
    dbus_bool_t value = FALSE;
    Common::Error result = CallMethod(
        channel, site, poolPath.c_str(),
        [&api](MessageWriter& writer) { writer.Strings(api.poolInterface, HasCacheProperty); },
        [&value](DBusMessageIter& reply) {
            return ExtractFromDBusVariant<DBUS_TYPE_BOOLEAN>(value, reply);
        });
    if (!result.Failed()) {
        hasCache = value != FALSE;
    }
    return result;
}

}  // namespace

// As StratisClient::AddCacheDevices, with the block devices the daemon added read out. 3.x
// makes the cache tier with InitCache, which the pool needs before its first cache device.
Common::Error AddCacheDevicesListed(const ClientChannel& channel, const ApiGeneration& api,
                                    const std::string& poolPath,
                                    const std::vector<std::string>& devices,
                                    std::vector<std::string>& addedBlockdevPaths) {
    const ExtensionCalls& calls = ExtensionCallsOf(api);
    const CallSite* site = calls.addCacheDevices;
    if (calls.initCache != nullptr) {
        if (Common::Error invalid =
                ValidateObjectPath(CallLocation(*site, &CallSite::invalidPoolPathLine), poolPath);
            invalid.Failed()) {
            return invalid;
        }
        bool hasCache = true;
        if (Common::Error result = HasCache(channel, api, *calls.hasCache, poolPath, hasCache);
            result.Failed()) {
            return result;
        }
        if (!hasCache) {
            site = calls.initCache;
        }
    }
    return AddBlockDevs(channel, *site, ResultsLeadWithChanged(api), poolPath, devices,
                        addedBlockdevPaths);
}

}  // namespace DuravOd::Impl
