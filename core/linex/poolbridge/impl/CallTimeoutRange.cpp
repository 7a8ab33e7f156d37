// SPDX-License-Identifier: MIT
#include "poolbridge/impl/CallTimeoutRange.h"

#include <dbus/dbus.h>

#include <string>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ClientLocation.h"

namespace DuravOd::Impl {
namespace {

bool InRange(int milliseconds) {
    return milliseconds == DefaultTimeout ||
           (milliseconds >= 0 && milliseconds <= MaxCallTimeoutMs);
}

Common::Error OutOfRange(RaiseSite site, const char* which, int milliseconds) {
    std::string message = std::string("The ") + which + " timeout " + std::to_string(milliseconds) +
                          " ms is out of range: -1 for libdbus's default, or 0 to " +
                          std::to_string(MaxCallTimeoutMs);
    return Common::MakeDBusErrorRecord(ClientLocation(site), DBUS_ERROR_INVALID_ARGS,
                                       message.c_str());
}

}  // namespace

Common::Error SetCallTimeouts(CallTimeouts& timeouts, int queryMs, int changeMs) {
    if (!InRange(queryMs)) {
        return OutOfRange(QueryTimeoutRangeSite, "query", queryMs);
    }
    if (!InRange(changeMs)) {
        return OutOfRange(ChangeTimeoutRangeSite, "change", changeMs);
    }
    timeouts = {queryMs, changeMs};
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
