// SPDX-License-Identifier: MIT
#pragma once

#include "common/Error.h"
#include "poolbridge/impl/CallTimeouts.h"

namespace DuravOd::Impl {

// The longest wait a host may set, as the daemon's own command-line tool accepts it.
inline constexpr int MaxCallTimeoutMs = 1073741823;

// Success, with `timeouts` replaced, when both values are -1 or 0 to MaxCallTimeoutMs;
// otherwise an InvalidArgs DBusFailure naming the value, and `timeouts` is left as it was.
Common::Error SetCallTimeouts(CallTimeouts& timeouts, int queryMs, int changeMs);

}  // namespace DuravOd::Impl
