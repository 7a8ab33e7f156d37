#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {

// Reads the manager's "Version" property; only the reply's first value is looked at.
Common::Error GetDaemonVersion(const ClientChannel& channel, std::string& version) {
    return CallMethod(
        channel, GetDaemonVersionCall, ManagerPath,
        [](MessageWriter& writer) { writer.Strings(ManagerInterface, VersionProperty); },
        [&](DBusMessageIter& reply) {
            return ExtractFromDBusVariant<DBUS_TYPE_STRING>(version, reply);
        });
}

}  // namespace DuravOd::Impl
