// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// One call for all of them. The daemon skips paths that are not filesystems of the pool and
// lists the UUIDs of those it destroyed.
Common::Error DestroyFilesystems(const ClientChannel& channel, const ApiGeneration& api,
                                 const std::string& poolPath,
                                 const std::vector<std::string>& filesystemPaths,
                                 std::vector<std::string>& destroyedUuids) {
    const CallSite& site = *ExtensionCallsOf(api).destroyFilesystems;
    if (Common::Error invalid =
            ValidateObjectPath(CallLocation(site, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    for (const std::string& path : filesystemPaths) {
        if (Common::Error invalid =
                ValidateObjectPath(CallLocation(site, &CallSite::invalidFilesystemPathLine), path);
            invalid.Failed()) {
            return invalid;
        }
    }
    std::vector<std::string> uuids;
    Common::Error result = CallForResult(
        channel, site, poolPath.c_str(), ResultsLeadWithChanged(api),
        [&](MessageWriter& writer) { writer.ObjectPathArray(filesystemPaths); },
        [&](DBusMessageIter value, bool) { return ReadStringList(value, uuids); });
    if (!result.Failed()) {
        destroyedUuids.swap(uuids);
    }
    return result;
}

}  // namespace DuravOd::Impl
