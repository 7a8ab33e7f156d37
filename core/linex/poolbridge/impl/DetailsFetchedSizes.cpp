// SPDX-License-Identifier: MIT
#include "poolbridge/impl/DetailsFetchedSizes.h"

#include "poolbridge/impl/MessageWriter.h"
#include "poolbridge/impl/SizeRequests.h"

namespace DuravOd::Impl {

Common::Error FetchDetailSizes(const ClientChannel& channel,
                               std::vector<StratisPoolDetails>& pools) {
    return FetchRequestedSizes(channel, DetailsFetch2Call, DetailsUnaskablePathSite,
                               MessageWriter::DefaultArgument, SizeRequests(pools),
                               ByteSizes::AsGiven);
}

}  // namespace DuravOd::Impl
