#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// As StratisClient::AddCacheDevices, with the block devices the daemon added read out.
Common::Error AddCacheDevicesListed(const ClientChannel& channel, std::string const& poolPath,
                                    std::vector<std::string> const& devices,
                                    std::vector<std::string>& addedBlockdevPaths) {
    return AddBlockDevs(channel, AddCacheListedCall, poolPath, devices, addedBlockdevPaths);
}

}  // namespace DuravOd::Impl
