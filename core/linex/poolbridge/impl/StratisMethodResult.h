#pragma once

#include <dbus/dbus.h>

#include "common/Error.h"

namespace DuravOd::Impl {

// Reads the daemon's return code at `iterator` and, when it is not 0, the message after it.
// A non-zero code becomes a StratisReturnCode record with "RetCode" and "Message".
Common::Error CheckStratisMethodResult(DBusMessageIter iterator);

// The pattern of every operation that changes the daemon's state: its own StratisRequestFailed
// error at `location` with the failed step's error as cause.
Common::Error RequestFailed(const Common::ErrorLocation& location, const Common::Error& cause);

}  // namespace DuravOd::Impl
