#include "Commands.h"
#include "JsonSchema.h"

namespace PoolbridgeCli {

void RunDaemonVersion(CommandContext& context) {
    std::string version = context.session.DaemonVersion("cannot read the daemon's version");
    if (context.json) {
        PrintDocument(context, VersionDocument(version));
    } else {
        PrintLine(context, version);
    }
}

}  // namespace PoolbridgeCli
