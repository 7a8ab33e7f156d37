// SPDX-License-Identifier: MIT
#pragma once

namespace DuravOd::Impl {

// libdbus's own reply timeout, which a timeout of -1 stands for.
inline constexpr int LibdbusDefaultTimeoutMs = 25000;
inline constexpr int DefaultTimeout = -1;
inline constexpr int ChangeTimeoutMs = 120000;

// How long a client's calls wait for their replies, in milliseconds: the queries libdbus's
// default, the calls that change the daemon's state two minutes. -1 is libdbus's default.
struct CallTimeouts {
    int queryMs = DefaultTimeout;
    int changeMs = ChangeTimeoutMs;
};

// The wait a timeout stands for, as libdbus counts it.
constexpr int EffectiveTimeoutMs(int timeoutMs) {
    return timeoutMs < 0 ? LibdbusDefaultTimeoutMs : timeoutMs;
}

}  // namespace DuravOd::Impl
