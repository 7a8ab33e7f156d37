// SPDX-License-Identifier: MIT
#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/DetailsFetchedSizes.h"
#include "poolbridge/impl/DetailsWalk.h"
#include "poolbridge/impl/ExtensionCalls.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// One "GetManagedObjects" call, as GetConfiguration makes it. A 2.x daemon lists no sizes
// there, so they are fetched afterwards, and `pools` is replaced only once they are in.
Common::Error GetConfigurationDetails(const ClientChannel& channel, const ApiGeneration& api,
                                      std::vector<StratisPoolDetails>& pools) {
    const ExtensionCalls& calls = ExtensionCallsOf(api);
    const DetailsDialect dialect = DetailsDialectOf(api);
    std::vector<StratisPoolDetails> read;
    if (Common::Error result = CallMethod(channel, *calls.details, api.managerPath, NoArguments,
                                          [&](DBusMessageIter& reply) {
                                              return ReadManagedObjectsDetails(reply, dialect,
                                                                               read);
                                          });
        result.Failed()) {
        return result;
    }
    if (calls.detailsFetch != nullptr) {
        if (Common::Error result = FetchDetailSizes(channel, read); result.Failed()) {
            return result;
        }
        FillDerivedValues(read, dialect.sizeUnit);
    }
    pools.swap(read);
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
