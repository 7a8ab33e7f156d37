#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// One call for all of them. The daemon skips paths that are not filesystems of the pool and
// lists the UUIDs of those it destroyed.
Common::Error DestroyFilesystems(const ClientChannel& channel, std::string const& poolPath,
                                 std::vector<std::string> const& filesystemPaths,
                                 std::vector<std::string>& destroyedUuids) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(DestroyFilesystemsCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    for (const std::string& path : filesystemPaths) {
        if (Common::Error invalid = ValidateObjectPath(
                CallLocation(DestroyFilesystemsCall, &CallSite::invalidFilesystemPathLine), path);
            invalid.Failed()) {
            return invalid;
        }
    }
    std::vector<std::string> uuids;
    Common::Error result = CallForResult(
        channel, DestroyFilesystemsCall, poolPath.c_str(), ResultsLeadWithChanged,
        [&](MessageWriter& writer) { writer.ObjectPathArray(filesystemPaths); },
        [&](DBusMessageIter value, bool) { return ReadStringList(value, uuids); });
    if (!result.Failed()) {
        destroyedUuids.swap(uuids);
    }
    return result;
}

}  // namespace DuravOd::Impl
