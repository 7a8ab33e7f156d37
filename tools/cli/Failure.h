// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "ExitCodes.h"
#include "common/Error.h"

namespace PoolbridgeCli {

// Why a command failed, in the words its JSON error document uses for "kind".
enum class FailureKind {
    Usage,
    InvalidUuid,
    InvalidText,
    UnknownPool,
    UnknownFilesystem,
    AmbiguousName,
    DaemonRefused,
    DaemonNotRunning,
    BusUnreachable,
    NoReply,
    DaemonWentAway,
    BusWentAway,
    AccessDenied,
    UnexpectedReply,
    DBusError,
    OutOfMemory,
    FileError,
};

const char* KindName(FailureKind kind);
ExitCode ExitCodeOf(FailureKind kind);

// What the daemon said when it refused a request: the StratisReturnCode record's fields.
struct DaemonAnswer {
    unsigned returnCode = 0;
    std::string message;
};

// The D-Bus error behind a failure: the DBusFailure record's fields.
struct DBusErrorText {
    std::string name;
    std::string message;
};

// A failed command, explained for people. Thrown by the commands, reported once by main.
class Failure : public std::runtime_error {
  public:
    Failure(FailureKind kind, const std::string& explanation)
        : std::runtime_error(explanation), kind(kind) {}

    FailureKind kind;
    // Set when the failure came from the library: its whole chain.
    std::optional<Common::Error> chain;
    std::optional<DaemonAnswer> daemonAnswer;
    std::optional<DBusErrorText> dbusError;
};

}  // namespace PoolbridgeCli
