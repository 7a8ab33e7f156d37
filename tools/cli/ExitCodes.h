// SPDX-License-Identifier: MIT
#pragma once

// The client's exit statuses. Scripts depend on them; docs/cli.md lists them.
namespace PoolbridgeCli {

enum class ExitCode : int {
    Ok = 0,
    DaemonRefused = 1,
    Usage = 2,
    NotFound = 3,
    DaemonUnreachable = 4,
    Unexpected = 5,
    PermissionDenied = 6,
    // Standard output could not be written (a full disk, a closed pipe).
    WriteError = 7,
};

inline int ToStatus(ExitCode code) {
    return static_cast<int>(code);
}

}  // namespace PoolbridgeCli
