// SPDX-License-Identifier: MIT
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

// The daemon's answer to a call that changes its state, with `reply` on the reply's first
// value: the return code follows that value, whatever it is. A refusal, or a return code or
// message that cannot be read, comes back as StratisRequestFailed at `refused`.
Common::Error CheckResultAfterFirstValue(DBusMessageIter reply,
                                         const Common::ErrorLocation& refused);

}  // namespace DuravOd::Impl
