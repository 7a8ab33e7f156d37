// SPDX-License-Identifier: MIT
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {

// Reads the manager's "Version" property; only the reply's first value is looked at.
Common::Error GetDaemonVersion(const ClientChannel& channel, const ApiGeneration& api,
                               std::string& version) {
    return CallFixedMethod(
        channel, *api.calls.getDaemonVersion, api.managerPath,
        [&api](MessageWriter& writer) { writer.Strings(api.managerInterface, VersionProperty); },
        [&](DBusMessageIter& reply) {
            return ExtractFromDBusVariant<DBUS_TYPE_STRING>(version, reply);
        });
}

}  // namespace DuravOd::Impl
