// SPDX-License-Identifier: MIT
#include "Failure.h"

namespace PoolbridgeCli {
namespace {

struct KindInfo {
    FailureKind kind;
    const char* name;
    ExitCode exitCode;
};

constexpr KindInfo Kinds[] = {
    {FailureKind::Usage, "usage", ExitCode::Usage},
    {FailureKind::InvalidUuid, "invalid-uuid", ExitCode::Usage},
    {FailureKind::InvalidText, "invalid-text", ExitCode::Usage},
    {FailureKind::UnknownPool, "unknown-pool", ExitCode::NotFound},
    {FailureKind::UnknownFilesystem, "unknown-filesystem", ExitCode::NotFound},
    {FailureKind::AmbiguousName, "ambiguous-name", ExitCode::Unexpected},
    {FailureKind::DaemonRefused, "daemon-refused", ExitCode::DaemonRefused},
    {FailureKind::DaemonNotRunning, "daemon-not-running", ExitCode::DaemonUnreachable},
    {FailureKind::BusUnreachable, "bus-unreachable", ExitCode::DaemonUnreachable},
    {FailureKind::NoReply, "no-reply", ExitCode::DaemonUnreachable},
    {FailureKind::DaemonWentAway, "daemon-went-away", ExitCode::DaemonUnreachable},
    {FailureKind::BusWentAway, "bus-went-away", ExitCode::DaemonUnreachable},
    {FailureKind::AccessDenied, "access-denied", ExitCode::PermissionDenied},
    {FailureKind::UnexpectedReply, "unexpected-reply", ExitCode::Unexpected},
    {FailureKind::DBusError, "dbus-error", ExitCode::Unexpected},
    {FailureKind::OutOfMemory, "out-of-memory", ExitCode::Unexpected},
    {FailureKind::FileError, "file-error", ExitCode::WriteError},
};

const KindInfo& InfoOf(FailureKind kind) {
    for (const KindInfo& info : Kinds) {
        if (info.kind == kind) {
            return info;
        }
    }
    return Kinds[0];
}

}  // namespace

const char* KindName(FailureKind kind) {
    return InfoOf(kind).name;
}

ExitCode ExitCodeOf(FailureKind kind) {
    return InfoOf(kind).exitCode;
}

}  // namespace PoolbridgeCli
