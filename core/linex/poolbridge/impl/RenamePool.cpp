#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// "SetName" on the object: 1.x answers whether the name changed; 2.x and 3.x say so in the
// leading boolean and add the object's UUID, which is not read.
Common::Error SetName(DBusConnection* connection, const CallSite& site,
                      uint32_t CallSite::*invalidPathLine, std::string const& objectPath,
                      std::string const& newName, bool& changed) {
    if (Common::Error invalid = ValidateObjectPath(CallLocation(site, invalidPathLine), objectPath);
        invalid.Failed()) {
        return invalid;
    }
    bool renamed = false;
    Common::Error result = CallForResult(
        connection, site, objectPath.c_str(), ResultsLeadWithChanged,
        [&](MessageWriter& writer) { writer.String(newName.c_str()); },
        [&](DBusMessageIter value, bool leadingChanged) -> Common::Error {
            if (ResultsLeadWithChanged) {
                renamed = leadingChanged;
                return Common::SuccessError;
            }
            return ReadBoolean(value, renamed);
        });
    if (!result.Failed()) {
        changed = renamed;
    }
    return result;
}

Common::Error RenamePool(DBusConnection* connection, std::string const& poolPath,
                         std::string const& newName, bool& changed) {
    return SetName(connection, RenamePoolCall, &CallSite::invalidPoolPathLine, poolPath, newName,
                   changed);
}

}  // namespace DuravOd::Impl
