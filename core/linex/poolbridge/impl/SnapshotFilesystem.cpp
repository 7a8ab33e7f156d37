// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"
#include "poolbridge/impl/NewerReplyReaders.h"

namespace DuravOd::Impl {

// 2.x and 3.x answer a snapshot name in use with "nothing to do" and no snapshot; the host
// gets the refusal 1.x gives, ALREADY_EXISTS with the name, so that it never takes an older
// filesystem of that name for the copy it asked for.
Common::Error SnapshotFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                                 const std::string& poolPath, const std::string& originPath,
                                 const std::string& snapshotName, std::string& snapshotPath) {
    const CallSite& site = *ExtensionCallsOf(api).snapshot;
    if (Common::Error invalid =
            ValidateObjectPath(CallLocation(site, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(site, &CallSite::invalidFilesystemPathLine), originPath);
        invalid.Failed()) {
        return invalid;
    }
    std::string path;
    bool created = true;
    Common::Error result = CallForResult(
        channel, site, poolPath.c_str(), ResultsLeadWithChanged(api),
        [&](MessageWriter& writer) {
            writer.ObjectPath(originPath);
            writer.String(snapshotName, "The snapshot name");
        },
        [&](DBusMessageIter value, bool changed) {
            created = changed;
            return ReadObjectPath(value, path);
        });
    if (result.Failed()) {
        return result;
    }
    if (!created) {
        return NameInUse(site, snapshotName.c_str());
    }
    snapshotPath = path;
    return result;
}

}  // namespace DuravOd::Impl
