#include "poolbridge/impl/CallTimeouts.h"

#include <dbus/dbus.h>

#include <string>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/ExtensionCallSites.h"

namespace DuravOd::Impl {
namespace {

bool InRange(int milliseconds) {
    return milliseconds == DefaultTimeout ||
           (milliseconds >= 0 && milliseconds <= MaxCallTimeoutMs);
}

Common::Error OutOfRange(uint32_t line, const char* which, int milliseconds) {
    std::string message = std::string("The ") + which + " timeout " + std::to_string(milliseconds) +
                          " ms is out of range: -1 for libdbus's default, or 0 to " +
                          std::to_string(MaxCallTimeoutMs);
    return Common::MakeDBusErrorRecord(ClientLocation("SetCallTimeouts", line),
                                       DBUS_ERROR_INVALID_ARGS, message.c_str());
}

}  // namespace

Common::Error SetCallTimeouts(CallTimeouts& timeouts, int queryMs, int changeMs) {
    if (!InRange(queryMs)) {
        return OutOfRange(QueryTimeoutRangeLine, "query", queryMs);
    }
    if (!InRange(changeMs)) {
        return OutOfRange(ChangeTimeoutRangeLine, "change", changeMs);
    }
    timeouts = {queryMs, changeMs};
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
