// SPDX-License-Identifier: MIT
#include "ErrorExplanation.h"

#include <optional>
#include <string_view>

#include "TerminalText.h"
#include "Wording.h"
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

// A peer that went away in the middle of a call ends the call with an error whose message
// tells it from a timeout: the bus answers for a daemon that left without replying, libdbus
// for a bus connection that closed.
struct DisconnectMessage {
    const char* suffix;
    const char* messagePart;
    FailureKind kind;
};
constexpr DisconnectMessage DisconnectMessages[] = {
    {"NoReply", "disconnected from message bus without replying", FailureKind::DaemonWentAway},
    {"Disconnected", "", FailureKind::BusWentAway},
};

// The library refuses to send text that a D-Bus string cannot hold.
constexpr const char* InvalidArgsName = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* InvalidTextMessageParts[] = {"UTF-8", "zero byte"};

constexpr const char* ReturnCodeNames[] = {"OK",   "ERROR",          "ALREADY_EXISTS",
                                           "BUSY", "INTERNAL_ERROR", "NOTFOUND"};

std::string TextField(const Common::ErrorInfo* record, const char* name) {
    const char* text = Common::ErrorTextField(record, name);
    return text != nullptr ? text : "";
}

std::optional<FailureKind> DisconnectKind(std::string_view suffix, const std::string& message) {
    for (const DisconnectMessage& known : DisconnectMessages) {
        if (suffix == known.suffix && message.find(known.messagePart) != std::string::npos) {
            return known.kind;
        }
    }
    return std::nullopt;
}

// A D-Bus error while connecting means the bus cannot be reached, whatever libdbus names it;
// during a call only the names say so.
FailureKind ClassifyDBusError(const DBusErrorText& error, Stage stage) {
    const std::string& name = error.name;
    bool connecting = stage == Stage::Connecting;
    if (name.starts_with(DBusErrorPrefix)) {
        std::string_view suffix = std::string_view(name).substr(DBusErrorPrefix.size());
        if (std::optional<FailureKind> gone = DisconnectKind(suffix, error.message);
            gone && !connecting) {
            return *gone;
        }
        for (const KnownDBusError& known : KnownDBusErrors) {
            if (suffix == known.suffix) {
                return known.kind;
            }
        }
    }
    if (connecting) {
        return FailureKind::BusUnreachable;
    }
    return FailureKind::DBusError;
}

std::string DescribeDBusCause(FailureKind kind, const DBusErrorText& error) {
    switch (kind) {
        case FailureKind::DaemonNotRunning:
            return "the Stratis daemon is not running: nothing owns \"org.storage.stratis1\", "
                   "\"org.storage.stratis2\" or \"org.storage.stratis3\" on the system bus";
        case FailureKind::AccessDenied:
            return "permission denied: the system bus policy does not let this user make the "
                   "call (changing Stratis storage needs root)";
        case FailureKind::NoReply:
            return "the Stratis daemon did not answer in time";
        case FailureKind::DaemonWentAway:
            return "the Stratis daemon went away during the call";
        case FailureKind::BusWentAway:
            return "the system bus went away";
        case FailureKind::BusUnreachable:
            return "cannot reach the system bus" +
                   (error.message.empty() ? std::string() : ": " + error.message);
        default:
            return "the call failed with the D-Bus error " + error.name +
                   (error.message.empty() ? std::string() : ": " + error.message);
    }
}

// The first text of the call that no D-Bus string can hold, named by its argument; else the
// library's own words.
std::optional<std::string> InvalidTextCause(const DBusErrorText& error,
                                            const std::vector<SentText>& sent) {
    if (error.name != InvalidArgsName) {
        return std::nullopt;
    }
    for (const SentText& text : sent) {
        if (!IsDBusText(text.text)) {
            bool zeroByte = text.text.find('\0') != std::string::npos;
            return text.argument + " " + Quoted(TerminalSafe(text.text)) +
                   (zeroByte ? " contains a zero byte" : " is not valid UTF-8");
        }
    }
    for (const char* part : InvalidTextMessageParts) {
        if (error.message.find(part) != std::string::npos) {
            return error.message;
        }
    }
    return std::nullopt;
}

Failure FromDBusFailure(const Common::ErrorInfo* record, const std::string& action,
                        const std::vector<SentText>& sent, Stage stage) {
    DBusErrorText error{TextField(record, "Name"), TextField(record, "Message")};
    std::optional<std::string> invalidText = InvalidTextCause(error, sent);
    FailureKind kind = invalidText ? FailureKind::InvalidText : ClassifyDBusError(error, stage);
    Failure failure(kind,
                    action + ": " + (invalidText ? *invalidText : DescribeDBusCause(kind, error)));
    failure.dbusError = error;
    return failure;
}

// What the daemon says when a device it was given is in use: by a Stratis pool, or by
// something else that left its signature on the device.
constexpr const char* DeviceInUseMessageParts[] = {
    "already belongs to Stratis pool",
    "already in use",
    "udev information indicates that device",
    "appears to be owned",
    "has an existing signature",
};
constexpr unsigned AlreadyExistsCode = 2;

// The first device of the call that the daemon's message names as in use.
std::optional<std::string> DeviceInUse(const std::string& message,
                                       const std::vector<SentText>& sent) {
    bool inUse = false;
    for (const char* part : DeviceInUseMessageParts) {
        inUse = inUse || message.find(part) != std::string::npos;
    }
    for (const SentText& text : sent) {
        if (inUse && text.argument == "DEVICE" && message.find(text.text) != std::string::npos) {
            return text.text;
        }
    }
    return std::nullopt;
}

// The daemon's words, made plainer where it gives only a name: return code 2 carries the name
// that is in use and nothing else.
std::string RefusalWords(const DaemonAnswer& answer) {
    if (answer.returnCode == AlreadyExistsCode && !answer.message.empty()) {
        return "the name " + Quoted(answer.message) + " is already in use";
    }
    return answer.message;
}

Failure FromReturnCode(const Common::ErrorInfo* record, const std::string& action,
                       const std::vector<SentText>& sent) {
    DaemonAnswer answer{static_cast<unsigned>(Common::ErrorIntField(record, "RetCode")),
                        TextField(record, "Message")};
    std::string explanation = action + ": the Stratis daemon refused";
    if (!answer.message.empty()) {
        explanation += ": " + RefusalWords(answer);
    }
    explanation += " (return code " + std::to_string(answer.returnCode) + ", " +
                   ReturnCodeName(answer.returnCode) + ")";
    if (std::optional<std::string> device = DeviceInUse(answer.message, sent)) {
        explanation += "; " + *device + " is in use: \"wipefs -n " + *device + "\" or \"lsblk -f " +
                       *device + "\" shows what holds it";
    }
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
Failure ExplainChain(const Common::Error& error, const std::string& action,
                     const std::vector<SentText>& sent, Stage stage) {
    for (const Common::ErrorInfo* record = error.Head(); record != nullptr;
         record = record->cause) {
        switch (record->code) {
            case Common::StratisReturnCode:
                return FromReturnCode(record, action, sent);
            case Common::DBusFailure:
                return FromDBusFailure(record, action, sent, stage);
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

Failure ExplainError(const Common::Error& error, const std::string& action,
                     const std::vector<SentText>& sent, Stage stage) {
    Failure failure = ExplainChain(error, action, sent, stage);
    failure.chain = error;
    return failure;
}

void ThrowIfFailed(const Common::Error& error, const std::string& action,
                   const std::vector<SentText>& sent, Stage stage) {
    if (error.Failed()) {
        throw ExplainError(error, action, sent, stage);
    }
}

}  // namespace PoolbridgeCli
