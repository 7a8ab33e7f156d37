#pragma once

#include "common/Error.h"

namespace DuravOd::Impl {

// libdbus's own reply timeout, which a timeout of -1 stands for.
inline constexpr int LibdbusDefaultTimeoutMs = 25000;
inline constexpr int DefaultTimeout = -1;
inline constexpr int ChangeTimeoutMs = 120000;

// How long one client waits for replies, in milliseconds (-1: libdbus's default): the queries
// libdbus's default, the calls that change the daemon's state two minutes.
struct CallTimeouts {
    int queryMs = DefaultTimeout;
    int changeMs = ChangeTimeoutMs;
};

// The wait a timeout stands for, as libdbus counts it.
constexpr int EffectiveTimeoutMs(int timeoutMs) {
    return timeoutMs < 0 ? LibdbusDefaultTimeoutMs : timeoutMs;
}

// The longest wait a host may set, as the daemon's own command-line tool accepts it.
inline constexpr int MaxCallTimeoutMs = 1073741823;

// Success, with `timeouts` replaced, when both values are -1 or 0 to MaxCallTimeoutMs;
// otherwise an InvalidArgs DBusFailure naming the value, and `timeouts` is left as it was.
Common::Error SetCallTimeouts(CallTimeouts& timeouts, int queryMs, int changeMs);

}  // namespace DuravOd::Impl
