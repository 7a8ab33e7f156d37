// SPDX-License-Identifier: MIT
// How the client explains the library's error chains: kind, exit status, message and JSON.
#include <gtest/gtest.h>

#include <string>

#include "ErrorExplanation.h"
#include "JsonSchema.h"
#include "common/ErrorRecords.h"

namespace PoolbridgeCli {
namespace {

Common::ErrorLocation At(const char* function, uint32_t line) {
    return {line, "core/linex/poolbridge/impl/stratis", function, line};
}

Common::Error DBusFailureAt(const char* function, const char* name, const char* message) {
    return Common::MakeDBusErrorRecord(At(function, 100), name, message);
}

Common::Error Wrapped(const char* function, const Common::Error& cause) {
    Common::Error error = Common::MakeError(Common::StratisRequestFailed, At(function, 200));
    Common::SetCause(error, cause);
    return error;
}

struct DBusCase {
    const char* behaviour;
    Stage stage;
    const char* function;
    const char* name;
    FailureKind kind;
    ExitCode exitCode;
    const char* explanationPart;
};

class DBusErrorExplanation : public ::testing::TestWithParam<DBusCase> {};

TEST_P(DBusErrorExplanation, NamesTheCauseAndTheExitStatus) {
    const DBusCase& c = GetParam();
    Failure failure = ExplainError(DBusFailureAt(c.function, c.name, "the bus said so"),
                                   "cannot list pools", {}, c.stage);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(ExitCodeOf(failure.kind), c.exitCode);
    std::string message = failure.what();
    EXPECT_TRUE(message.starts_with("cannot list pools: ")) << message;
    EXPECT_NE(message.find(c.explanationPart), std::string::npos) << message;
    ASSERT_TRUE(failure.dbusError.has_value());
    EXPECT_EQ(failure.dbusError->name, c.name);
    EXPECT_EQ(failure.dbusError->message, "the bus said so");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DBusErrorExplanation,
    ::testing::Values(
        DBusCase{"NoOwnerOfTheName", Stage::Calling, "GetConfiguration",
                 "org.freedesktop.DBus.Error.ServiceUnknown", FailureKind::DaemonNotRunning,
                 ExitCode::DaemonUnreachable, "not running"},
        DBusCase{"NameHasNoOwner", Stage::Calling, "GetDaemonVersion",
                 "org.freedesktop.DBus.Error.NameHasNoOwner", FailureKind::DaemonNotRunning,
                 ExitCode::DaemonUnreachable, "not running"},
        DBusCase{"PolicyRefusal", Stage::Calling, "CreatePool",
                 "org.freedesktop.DBus.Error.AccessDenied", FailureKind::AccessDenied,
                 ExitCode::PermissionDenied, "permission denied"},
        DBusCase{"NoReply", Stage::Calling, "CreatePool", "org.freedesktop.DBus.Error.NoReply",
                 FailureKind::NoReply, ExitCode::DaemonUnreachable, "did not answer in time"},
        DBusCase{"Timeout", Stage::Calling, "DestroyPool", "org.freedesktop.DBus.Error.Timeout",
                 FailureKind::NoReply, ExitCode::DaemonUnreachable, "did not answer in time"},
        DBusCase{"NoSocket", Stage::Connecting, "Init", "org.freedesktop.DBus.Error.FileNotFound",
                 FailureKind::BusUnreachable, ExitCode::DaemonUnreachable,
                 "cannot reach the system bus: the bus said so"},
        DBusCase{"AnyConnectFailure", Stage::Connecting, "Init", "com.example.Unheard",
                 FailureKind::BusUnreachable, ExitCode::DaemonUnreachable,
                 "cannot reach the system bus"},
        DBusCase{"RaisingFunctionIsNoSign", Stage::Calling, "Init", "com.example.Unheard",
                 FailureKind::DBusError, ExitCode::Unexpected,
                 "com.example.Unheard: the bus said so"},
        DBusCase{"DisconnectedWhileConnecting", Stage::Connecting, "Connect",
                 "org.freedesktop.DBus.Error.Disconnected", FailureKind::BusUnreachable,
                 ExitCode::DaemonUnreachable, "cannot reach the system bus: the bus said so"},
        DBusCase{"OtherErrorShownAsItIs", Stage::Calling, "GetConfiguration",
                 "org.freedesktop.DBus.Error.UnknownMethod", FailureKind::DBusError,
                 ExitCode::Unexpected, "org.freedesktop.DBus.Error.UnknownMethod: the bus said so"},
        DBusCase{"PrefixAloneIsNotKnown", Stage::Calling, "GetConfiguration",
                 "org.freedesktop.DBus.Error.", FailureKind::DBusError, ExitCode::Unexpected,
                 "D-Bus error"}),
    [](const auto& info) { return std::string(info.param.behaviour); });

// A peer that goes away mid-call ends the call at once; the D-Bus error's message tells it
// from a call that ran out of time.
TEST(ErrorExplanation, DisconnectsAreToldFromTimeouts) {
    struct Case {
        const char* name;
        const char* message;
        FailureKind kind;
        const char* explanation;
    };
    const Case cases[] = {
        {"org.freedesktop.DBus.Error.NoReply",
         "Message recipient disconnected from message bus without replying",
         FailureKind::DaemonWentAway, "the Stratis daemon went away during the call"},
        {"org.freedesktop.DBus.Error.Disconnected",
         "Connection was disconnected before a reply was received", FailureKind::BusWentAway,
         "the system bus went away"},
        {"org.freedesktop.DBus.Error.NoReply",
         "Did not receive a reply. Possible causes include: the remote application did not send "
         "a reply, the message bus security policy blocked the reply, the reply timeout expired, "
         "or the network connection was broken.",
         FailureKind::NoReply, "the Stratis daemon did not answer in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Failure failure =
            ExplainError(DBusFailureAt("GetConfiguration", c.name, c.message), "cannot list pools");
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(ExitCodeOf(failure.kind), ExitCode::DaemonUnreachable);
        EXPECT_EQ(failure.what(), "cannot list pools: " + std::string(c.explanation));
    }
}

// The library refuses to send text that a D-Bus string cannot hold; that is the caller's
// mistake, named by its argument, not an unexpected error.
TEST(ErrorExplanation, TextTheLibraryWillNotSendIsAUsageError) {
    const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    struct Case {
        const char* behaviour;
        const char* message;
        std::vector<SentText> sent;
        FailureKind kind;
        const char* explanation;
    };
    const Case cases[] = {
        {"BrokenUtf8Named",
         "String was not valid UTF-8",
         {{"NAME", "tank"}, {"DEVICE", "/dev/sda"}, {"DEVICE", "/dev/\xff"}},
         FailureKind::InvalidText,
         "cannot act: DEVICE \"/dev/\\xff\" is not valid UTF-8"},
        {"ZeroByteNamed",
         "name contains a zero byte",
         {{"NAME", std::string("fs\0x", 4)}},
         FailureKind::InvalidText,
         "cannot act: NAME \"fs\\x00x\" contains a zero byte"},
        {"LibraryWordsWhenNoTextIsKnown",
         "Text is not valid UTF-8",
         {},
         FailureKind::InvalidText,
         "cannot act: Text is not valid UTF-8"},
        {"DaemonsOwnInvalidArgsStayUnexpected",
         "Type of message, '(s)', does not match expected type '(sas)'",
         {{"NAME", "tank"}},
         FailureKind::DBusError,
         "cannot act: the call failed with the D-Bus error "
         "org.freedesktop.DBus.Error.InvalidArgs: Type of message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Failure failure =
            ExplainError(DBusFailureAt("CreatePool", invalidArgs, c.message), "cannot act", c.sent);
        EXPECT_EQ(failure.kind, c.kind);
        std::string message = failure.what();
        EXPECT_TRUE(message.starts_with(c.explanation)) << message;
    }
    Failure failure = ExplainError(DBusFailureAt("CreatePool", invalidArgs, "x UTF-8"), "a");
    EXPECT_EQ(ExitCodeOf(failure.kind), ExitCode::Usage);
    EXPECT_EQ(FailureDocument(failure)["error"]["kind"], "invalid-text");
}

TEST(ErrorExplanation, RefusalCarriesTheDaemonsCodeAndMessage) {
    Common::Error refused =
        Wrapped("CreatePool",
                Common::MakeRetCodeRecord(At("CheckStratisMethodResult", 300), 1,
                                          "Device /dev/sdb already belongs to Stratis pool 0123"));
    Failure failure = ExplainError(refused, "cannot create pool \"p2\"");

    EXPECT_EQ(failure.kind, FailureKind::DaemonRefused);
    EXPECT_EQ(ExitCodeOf(failure.kind), ExitCode::DaemonRefused);
    EXPECT_STREQ(failure.what(),
                 "cannot create pool \"p2\": the Stratis daemon refused: Device /dev/sdb already "
                 "belongs to Stratis pool 0123 (return code 1, ERROR)");
    ASSERT_TRUE(failure.daemonAnswer.has_value());
    EXPECT_EQ(failure.daemonAnswer->returnCode, 1u);
    ASSERT_TRUE(failure.chain.has_value());
    EXPECT_EQ(failure.chain->Head()->code, Common::StratisRequestFailed);
}

// A name in use is said in words; a device in use is named with the commands that show what
// holds it.
TEST(ErrorExplanation, RefusalsSayWhatIsInUse) {
    struct Case {
        const char* behaviour;
        unsigned returnCode;
        const char* message;
        const char* explanation;
    };
    const std::vector<SentText> sent = {
        {"NAME", "spare"}, {"DEVICE", "/dev/sdc"}, {"DEVICE", "/dev/sdb"}};
    const Case cases[] = {
        {"NameInUse", 2, "spare",
         "cannot act: the Stratis daemon refused: the name \"spare\" is already in use (return "
         "code 2, ALREADY_EXISTS)"},
        {"DeviceOfAPool", 1, "Device /dev/sdb already belongs to Stratis pool 0123",
         "cannot act: the Stratis daemon refused: Device /dev/sdb already belongs to Stratis pool "
         "0123 (return code 1, ERROR); /dev/sdb is in use: \"wipefs -n /dev/sdb\" or \"lsblk -f "
         "/dev/sdb\" shows what holds it"},
        {"DevicesOfAPoolNewerWording", 1,
         "Some devices appear to be already in use by other Stratis pools: devices (/dev/sdc) "
         "appear to belong to Stratis pool with UUID 0123",
         "; /dev/sdc is in use: \"wipefs -n /dev/sdc\" or \"lsblk -f /dev/sdc\" shows"},
        {"ForeignSignature", 1,
         "udev information indicates that device /dev/sdb is a xfs filesystem",
         "; /dev/sdb is in use: \"wipefs -n /dev/sdb\""},
        {"OtherRefusalHasNoHint", 1, "/dev/sdb too small, minimum 1073741824 bytes",
         "cannot act: the Stratis daemon refused: /dev/sdb too small, minimum 1073741824 bytes "
         "(return code 1, ERROR)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Failure failure = ExplainError(
            Wrapped("CreatePool", Common::MakeRetCodeRecord(At("CheckStratisMethodResult", 300),
                                                            c.returnCode, c.message)),
            "cannot act", sent);
        std::string message = failure.what();
        EXPECT_NE(message.find(c.explanation), std::string::npos) << message;
        EXPECT_EQ(message.find("wipefs") != std::string::npos,
                  std::string(c.behaviour).find("Device") != std::string::npos ||
                      std::string(c.behaviour) == "ForeignSignature")
            << message;
        ASSERT_TRUE(failure.daemonAnswer.has_value());
        EXPECT_EQ(failure.daemonAnswer->message, c.message);
    }
}

TEST(ErrorExplanation, RefusalWithoutMessageOrWithUnknownCode) {
    Failure busy = ExplainError(
        Wrapped("DestroyPool", Common::MakeRetCodeRecord(At("CheckStratisMethodResult", 1), 3, "")),
        "cannot destroy pool \"p\"");
    EXPECT_STREQ(busy.what(),
                 "cannot destroy pool \"p\": the Stratis daemon refused (return code 3, BUSY)");

    Failure odd = ExplainError(
        Common::MakeRetCodeRecord(At("CheckStratisMethodResult", 1), 77, "?"), "cannot act");
    EXPECT_NE(std::string(odd.what()).find("(return code 77, UNKNOWN)"), std::string::npos);
}

TEST(ErrorExplanation, ReplyProblemsAreUnexpected) {
    Common::Error bareUnexpected = Common::MakeError(Common::UnexpectedReply, At("AddVolume", 9));
    Common::Error wrappedUnexpected = Wrapped("CreateFilesystem", bareUnexpected);
    Common::Error bareRequestFailed =
        Common::MakeError(Common::StratisRequestFailed, At("DestroyPool", 5));
    for (const Common::Error& error : {bareUnexpected, wrappedUnexpected, bareRequestFailed}) {
        Failure failure = ExplainError(error, "cannot act");
        EXPECT_EQ(failure.kind, FailureKind::UnexpectedReply);
        EXPECT_EQ(ExitCodeOf(failure.kind), ExitCode::Unexpected);
        EXPECT_NE(std::string(failure.what()).find("--verbose"), std::string::npos);
    }
}

TEST(ErrorExplanation, OutOfMemoryRecord) {
    Common::Error error(&Common::OutOfMemoryInfo);
    EXPECT_EQ(ExplainError(error, "cannot act").kind, FailureKind::OutOfMemory);
}

TEST(ErrorExplanation, SuccessIsNotThrown) {
    EXPECT_NO_THROW(ThrowIfFailed(Common::Error(), "cannot act"));
    EXPECT_THROW(ThrowIfFailed(Common::MakeError(Common::UnexpectedReply, At("X", 1)), "act"),
                 Failure);
}

TEST(FailureDocument, RefusalListsTheChainAndTheDaemonsAnswer) {
    Common::Error refused = Wrapped(
        "CreatePool", Common::MakeRetCodeRecord(At("CheckStratisMethodResult", 300), 2, "p1"));
    nlohmann::ordered_json document =
        FailureDocument(ExplainError(refused, "cannot create pool \"p1\""));
    const nlohmann::ordered_json& error = document.at("error");
    EXPECT_EQ(error.at("kind"), "daemon-refused");
    EXPECT_EQ(error.at("exit_code"), 1);
    EXPECT_EQ(error.at("return_code"), 2);
    EXPECT_EQ(error.at("return_name"), "ALREADY_EXISTS");
    EXPECT_EQ(error.at("daemon_message"), "p1");
    EXPECT_FALSE(error.contains("dbus_name"));

    const nlohmann::ordered_json& chain = error.at("chain");
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].at("code_name"), "StratisRequestFailed");
    EXPECT_EQ(chain[0].at("function"), "CreatePool");
    EXPECT_EQ(chain[0].at("line"), 200);
    EXPECT_EQ(chain[1].at("code"), Common::StratisReturnCode);
    EXPECT_EQ(chain[1].at("fields").at("RetCode"), 2);
    EXPECT_EQ(chain[1].at("fields").at("Message"), "p1");
    EXPECT_EQ(chain[1].at("fields").at("$module"), Common::ModuleIdentity);
}

// The order of docs/cli.md: the explanation, then the daemon's or the bus's answer, the chain last.
TEST(FailureDocument, KeysComeInTheDocumentedOrder) {
    auto keys = [](const nlohmann::ordered_json& error) {
        std::string names;
        for (const auto& item : error.items()) {
            names += (names.empty() ? "" : ",") + item.key();
        }
        return names;
    };
    Common::Error refused = Wrapped(
        "CreatePool", Common::MakeRetCodeRecord(At("CheckStratisMethodResult", 300), 2, "p1"));
    EXPECT_EQ(keys(FailureDocument(ExplainError(refused, "x")).at("error")),
              "kind,exit_code,message,return_code,return_name,daemon_message,chain");
    Common::Error dbus =
        DBusFailureAt("GetConfiguration", "org.freedesktop.DBus.Error.Failed", "no");
    EXPECT_EQ(keys(FailureDocument(ExplainError(dbus, "x")).at("error")),
              "kind,exit_code,message,dbus_name,dbus_message,chain");
}

TEST(FailureDocument, DBusErrorFieldsAndClientFailuresWithoutChain) {
    nlohmann::ordered_json dbus = FailureDocument(ExplainError(
        DBusFailureAt("GetConfiguration", "org.freedesktop.DBus.Error.AccessDenied", "no"), "x"));
    EXPECT_EQ(dbus["error"]["dbus_name"], "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(dbus["error"]["dbus_message"], "no");
    EXPECT_EQ(dbus["error"]["exit_code"], 6);

    nlohmann::ordered_json unknown =
        FailureDocument(Failure(FailureKind::UnknownPool, "no pool named"));
    EXPECT_EQ(unknown["error"]["kind"], "unknown-pool");
    EXPECT_EQ(unknown["error"]["exit_code"], 3);
    EXPECT_TRUE(unknown["error"]["chain"].empty());
}

}  // namespace
}  // namespace PoolbridgeCli
