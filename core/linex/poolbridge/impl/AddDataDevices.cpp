// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// The daemon lists the new block devices: (ao) from 1.x, (b, ao) from 2.x and 3.x.
Common::Error AddBlockDevs(const ClientChannel& channel, const CallSite& site, bool leadingChanged,
                           const std::string& poolPath, const std::vector<std::string>& devices,
                           std::vector<std::string>& addedBlockdevPaths) {
    if (Common::Error invalid =
            ValidateObjectPath(CallLocation(site, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    std::vector<std::string> added;
    Common::Error result = CallForResult(
        channel, site, poolPath.c_str(), leadingChanged,
        [&](MessageWriter& writer) { writer.StringArray(devices, "A device path"); },
        [&](DBusMessageIter value, bool) { return ReadObjectPathList(value, added); });
    if (!result.Failed()) {
        addedBlockdevPaths.swap(added);
    }
    return result;
}

// Devices already in the pool are skipped, so the list may be shorter than `devices`, or
// empty.
Common::Error AddDataDevices(const ClientChannel& channel, const ApiGeneration& api,
                             const std::string& poolPath, const std::vector<std::string>& devices,
                             std::vector<std::string>& addedBlockdevPaths) {
    return AddBlockDevs(channel, *ExtensionCallsOf(api).addDataDevices, ResultsLeadWithChanged(api),
                        poolPath, devices, addedBlockdevPaths);
}

}  // namespace DuravOd::Impl
