// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {

// The filesystem's own "SetName"; the pool is not needed.
Common::Error RenameFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                               const std::string& filesystemPath, const std::string& newName,
                               bool& changed) {
    return SetName(channel, *ExtensionCallsOf(api).renameFilesystem, ResultsLeadWithChanged(api),
                   &CallSite::invalidFilesystemPathLine, filesystemPath, newName, changed);
}

}  // namespace DuravOd::Impl
