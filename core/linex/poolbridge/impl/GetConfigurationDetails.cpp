#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/DetailsWalk.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// One "GetManagedObjects" call, as GetConfiguration makes it.
Common::Error GetConfigurationDetails(const ClientChannel& channel,
                                      std::vector<StratisPoolDetails>& pools) {
    return CallMethod(channel, DetailsCall, ManagerPath, NoArguments,
                      [&pools](DBusMessageIter& reply) {
                          return ReadManagedObjectsDetails(reply, Stratis1Details, pools);
                      });
}

}  // namespace DuravOd::Impl
