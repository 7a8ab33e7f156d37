#include "ErrorExplanation.h"

#include <cstring>
#include <string_view>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"

namespace PoolbridgeCli {
namespace {

constexpr std::string_view DBusErrorPrefix = "org.freedesktop.DBus.Error.";

// D-Bus errors that tell a cause a person can act on; any other name is shown as it is.
struct KnownDBusError {
    const char* suffix;
    FailureKind kind;
};
constexpr KnownDBusError KnownDBusErrors[] = {
    {"ServiceUnknown", FailureKind::DaemonNotRunning},
    {"NameHasNoOwner", FailureKind::DaemonNotRunning},
    {"AccessDenied", FailureKind::AccessDenied},
    {"NoReply", FailureKind::NoReply},
    {"Timeout", FailureKind::NoReply},
    {"TimedOut", FailureKind::NoReply},
    {"NoServer", FailureKind::BusUnreachable},
    {"FileNotFound", FailureKind::BusUnreachable},
    {"NoNetwork", FailureKind::BusUnreachable},
    {"BadAddress", FailureKind::BusUnreachable},
    {"AuthFailed", FailureKind::BusUnreachable},
    {"Disconnected", FailureKind::BusUnreachable},
};

// The library raises connection failures in its connection step, whatever libdbus names them.
constexpr const char* ConnectFunction = "Init";

constexpr const char* ReturnCodeNames[] = {"OK",   "ERROR",          "ALREADY_EXISTS",
                                           "BUSY", "INTERNAL_ERROR", "NOTFOUND"};

std::string TextField(const Common::ErrorInfo* record, const char* name) {
    const char* text = Common::ErrorTextField(record, name);
    return text != nullptr ? text : "";
}

FailureKind ClassifyDBusError(const Common::ErrorInfo* record, const std::string& name) {
    if (name.starts_with(DBusErrorPrefix)) {
        std::string_view suffix = std::string_view(name).substr(DBusErrorPrefix.size());
        for (const KnownDBusError& known : KnownDBusErrors) {
            if (suffix == known.suffix) {
                return known.kind;
            }
        }
    }
    const char* function = record->location.function;
    if (function != nullptr && std::strcmp(function, ConnectFunction) == 0) {
        return FailureKind::BusUnreachable;
    }
    return FailureKind::DBusError;
}

std::string DescribeDBusCause(FailureKind kind, const DBusErrorText& error) {
    switch (kind) {
        case FailureKind::DaemonNotRunning:
            return "the Stratis daemon is not running: nothing owns \"org.storage.stratis1\" on "
                   "the system bus";
        case FailureKind::AccessDenied:
            return "permission denied: the system bus policy does not let this user make the "
                   "call (changing Stratis storage needs root)";
        case FailureKind::NoReply:
            return "the Stratis daemon did not answer in time";
        case FailureKind::BusUnreachable:
            return "cannot reach the system bus" +
                   (error.message.empty() ? std::string() : ": " + error.message);
        default:
            return "the call failed with the D-Bus error " + error.name +
                   (error.message.empty() ? std::string() : ": " + error.message);
    }
}

Failure FromDBusFailure(const Common::ErrorInfo* record, const std::string& action) {
    DBusErrorText error{TextField(record, "Name"), TextField(record, "Message")};
    FailureKind kind = ClassifyDBusError(record, error.name);
    Failure failure(kind, action + ": " + DescribeDBusCause(kind, error));
    failure.dbusError = error;
    return failure;
}

Failure FromReturnCode(const Common::ErrorInfo* record, const std::string& action) {
    DaemonAnswer answer{static_cast<unsigned>(Common::ErrorIntField(record, "RetCode")),
                        TextField(record, "Message")};
    std::string explanation = action + ": the Stratis daemon refused";
    if (!answer.message.empty()) {
        explanation += ": " + answer.message;
    }
    explanation += " (return code " + std::to_string(answer.returnCode) + ", " +
                   ReturnCodeName(answer.returnCode) + ")";
    Failure failure(FailureKind::DaemonRefused, explanation);
    failure.daemonAnswer = answer;
    return failure;
}

Failure FromUnexpected(const std::string& action) {
    return Failure(FailureKind::UnexpectedReply,
                   action +
                       ": the daemon's reply is not in the form this client understands; "
                       "run again with --verbose and report the output");
}

// The first record from the head that names a cause; StratisRequestFailed only wraps one.
Failure ExplainChain(const Common::Error& error, const std::string& action) {
    for (const Common::ErrorInfo* record = error.Head(); record != nullptr;
         record = record->cause) {
        switch (record->code) {
            case Common::StratisReturnCode:
                return FromReturnCode(record, action);
            case Common::DBusFailure:
                return FromDBusFailure(record, action);
            case Common::UnexpectedReply:
                return FromUnexpected(action);
            case Common::OutOfMemory:
                return Failure(FailureKind::OutOfMemory, action + ": out of memory");
            default:
                break;
        }
    }
    return FromUnexpected(action);
}

}  // namespace

const char* ReturnCodeName(unsigned returnCode) {
    constexpr unsigned count = sizeof ReturnCodeNames / sizeof ReturnCodeNames[0];
    return returnCode < count ? ReturnCodeNames[returnCode] : "UNKNOWN";
}

Failure ExplainError(const Common::Error& error, const std::string& action) {
    Failure failure = ExplainChain(error, action);
    failure.chain = error;
    return failure;
}

void ThrowIfFailed(const Common::Error& error, const std::string& action) {
    if (error.Failed()) {
        throw ExplainError(error, action);
    }
}

}  // namespace PoolbridgeCli
