// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// "SetName" on the object: 1.x answers whether the name changed; 2.x and 3.x say so in the
// leading boolean and add the object's UUID, which is not read.
Common::Error SetName(const ClientChannel& channel, const CallSite& site, bool leadingChanged,
                      uint32_t CallSite::*invalidPathLine, const std::string& objectPath,
                      const std::string& newName, bool& changed) {
    if (Common::Error invalid = ValidateObjectPath(CallLocation(site, invalidPathLine), objectPath);
        invalid.Failed()) {
        return invalid;
    }
    bool renamed = false;
    Common::Error result = CallForResult(
        channel, site, objectPath.c_str(), leadingChanged,
        [&](MessageWriter& writer) { writer.String(newName, "The new name"); },
        [&](DBusMessageIter value, bool leadingFlag) -> Common::Error {
            if (leadingChanged) {
                renamed = leadingFlag;
                return Common::SuccessError;
            }
            return ReadBoolean(value, renamed);
        });
    if (!result.Failed()) {
        changed = renamed;
    }
    return result;
}

Common::Error RenamePool(const ClientChannel& channel, const ApiGeneration& api,
                         const std::string& poolPath, const std::string& newName, bool& changed) {
    return SetName(channel, *ExtensionCallsOf(api).renamePool, ResultsLeadWithChanged(api),
                   &CallSite::invalidPoolPathLine, poolPath, newName, changed);
}

}  // namespace DuravOd::Impl
