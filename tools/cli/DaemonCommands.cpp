// SPDX-License-Identifier: MIT
#include "Commands.h"
#include "Failure.h"
#include "JsonSchema.h"
#include "Version.h"

namespace PoolbridgeCli {

// The client's version needs no daemon: when none answers, it is printed alone.
void RunVersion(CommandContext& context) {
    std::optional<std::string> daemonVersion;
    try {
        daemonVersion = context.session.DaemonVersion("cannot read the daemon's version");
    } catch (const Failure&) {
    }
    if (context.json) {
        PrintDocument(context, ClientVersionDocument(ClientVersion, daemonVersion));
    } else {
        PrintLine(context, std::string("poolbridge ") + ClientVersion +
                               (daemonVersion ? ", daemon " + *daemonVersion : ""));
    }
}

void RunDaemonVersion(CommandContext& context) {
    std::string version = context.session.DaemonVersion("cannot read the daemon's version");
    if (context.json) {
        PrintDocument(context, VersionDocument(version));
    } else {
        PrintLine(context, version);
    }
}

}  // namespace PoolbridgeCli
