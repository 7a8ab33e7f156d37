#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

// One "GetManagedObjects" call; only the reply's first value is read.
Common::Error GetConfiguration(const ClientChannel& channel, std::vector<StratisPool>& pools) {
    return CallMethod(
        channel, GetConfigurationCall, ManagerPath, NoArguments,
        [&pools](DBusMessageIter& reply) { return ReadManagedObjects(reply, pools); });
}

}  // namespace DuravOd::Impl
