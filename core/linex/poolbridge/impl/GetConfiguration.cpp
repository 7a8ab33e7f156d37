// SPDX-License-Identifier: MIT
#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/FetchedSizes.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

// One "GetManagedObjects" call; only the reply's first value is read. A 2.x daemon lists no
// sizes there, so they are fetched afterwards, and `pools` is replaced only once they are in.
Common::Error GetConfiguration(const ClientChannel& channel, const ApiGeneration& api,
                               std::vector<StratisPool>& pools) {
    if (api.calls.fetchProperties == nullptr) {
        return CallFixedMethod(
            channel, *api.calls.getConfiguration, api.managerPath, NoArguments,
            [&](DBusMessageIter& reply) { return ReadManagedObjects(reply, api, pools); });
    }
    std::vector<StratisPool> read;
    if (Common::Error result = CallFixedMethod(
            channel, *api.calls.getConfiguration, api.managerPath, NoArguments,
            [&](DBusMessageIter& reply) { return ReadManagedObjects(reply, api, read); });
        result.Failed()) {
        return result;
    }
    if (Common::Error result = FetchSizes(channel, read); result.Failed()) {
        return result;
    }
    pools.swap(read);
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
