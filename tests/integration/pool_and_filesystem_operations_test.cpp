// SPDX-License-Identifier: MIT
// The five operations that change the daemon's state, end to end through a private dbus-daemon
// and the fake daemon: what each sends, how each reads the daemon's replies, and what each
// refuses before anything reaches the bus.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OperationOutcome.h"
#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "support/BusTest.h"
#include "support/DBusSpy.h"
#include "support/FakeDaemon.h"

namespace {

using namespace std::chrono_literals;
using namespace OperationOutcome;
using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using V = TestSupport::Value;

const std::string ManagerPath = "/org/storage/stratis1";
const std::string PoolPath = "/org/storage/stratis1/7";
const std::string FilesystemPath = "/org/storage/stratis1/12";
const std::vector<std::string> Devices = {"/dev/vdb", "/dev/vdc"};

// One operation: how the host calls it, what it must send, where it raises, and the first
// reply value the daemon really sends on success.
struct Operation {
    const char* name;
    std::function<Common::Error(DuravOd::StratisClient&, std::string& output)> run;
    std::string path;
    const char* interface;
    const char* member;
    const char* signature;
    std::vector<V> arguments;
    uint32_t callFailedLine;
    uint32_t noArgumentsLine;
    uint32_t refusedLine;
    uint32_t pathUnreadLine;  // 0: the operation reads no path out of the reply
    V firstValue;
    std::string createdPath;  // what a creating operation hands out for `firstValue`
};

void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

std::vector<Operation> Operations() {
    return {
        {
            .name = "CreatePool",
            .run = [](DuravOd::StratisClient& client,
                      std::string& output) { return client.CreatePool("pool1", Devices, output); },
            .path = ManagerPath,
            .interface = "org.storage.stratis1.Manager",
            .member = "CreatePool",
            .signature = "s(bq)as",
            .arguments = {V::String("pool1"), V::Struct({V::Boolean(true), V::UInt16(0)}),
                          V::Array({V::String("/dev/vdb"), V::String("/dev/vdc")})},
            .callFailedLine = 427,
            .noArgumentsLine = 431,
            .refusedLine = 438,
            .pathUnreadLine = 443,
            .firstValue = V::Struct(
                {V::ObjectPath(PoolPath), V::Array({V::ObjectPath("/org/storage/stratis1/8"),
                                                    V::ObjectPath("/org/storage/stratis1/9")})}),
            .createdPath = PoolPath,
        },
        {
            .name = "AddCacheDevices",
            .run = [](DuravOd::StratisClient& client,
                      std::string&) { return client.AddCacheDevices(PoolPath, Devices); },
            .path = PoolPath,
            .interface = "org.storage.stratis1.pool",
            .member = "AddCacheDevs",
            .signature = "as",
            .arguments = {V::Array({V::String("/dev/vdb"), V::String("/dev/vdc")})},
            .callFailedLine = 460,
            .noArgumentsLine = 464,
            .refusedLine = 468,
            .pathUnreadLine = 0,
            .firstValue = V::Array({V::ObjectPath("/org/storage/stratis1/10"),
                                    V::ObjectPath("/org/storage/stratis1/11")}),
            .createdPath = "",
        },
        {
            .name = "CreateFilesystem",
            .run =
                [](DuravOd::StratisClient& client, std::string& output) {
                    return client.CreateFilesystem(PoolPath, "fs1", output);
                },
            .path = PoolPath,
            .interface = "org.storage.stratis1.pool",
            .member = "CreateFilesystems",
            .signature = "as",
            .arguments = {V::Array({V::String("fs1")})},
            .callFailedLine = 484,
            .noArgumentsLine = 488,
            .refusedLine = 495,
            .pathUnreadLine = 502,
            .firstValue = V::Array({V::Struct({V::ObjectPath(FilesystemPath), V::String("fs1")})}),
            .createdPath = FilesystemPath,
        },
        {
            .name = "DestroyPool",
            .run = [](DuravOd::StratisClient& client,
                      std::string&) { return client.DestroyPool(PoolPath); },
            .path = ManagerPath,
            .interface = "org.storage.stratis1.Manager",
            .member = "DestroyPool",
            .signature = "o",
            .arguments = {V::ObjectPath(PoolPath)},
            .callFailedLine = 519,
            .noArgumentsLine = 523,
            .refusedLine = 527,
            .pathUnreadLine = 0,
            .firstValue = V::Boolean(true),
            .createdPath = "",
        },
        {
            .name = "DestroyFilesystem",
            .run = [](DuravOd::StratisClient& client,
                      std::string&) { return client.DestroyFilesystem(PoolPath, FilesystemPath); },
            .path = PoolPath,
            .interface = "org.storage.stratis1.pool",
            .member = "DestroyFilesystems",
            .signature = "ao",
            .arguments = {V::Array({V::ObjectPath(FilesystemPath)})},
            .callFailedLine = 547,
            .noArgumentsLine = 551,
            .refusedLine = 555,
            .pathUnreadLine = 0,
            .firstValue = V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")}),
            .createdPath = "",
        },
    };
}

Outcome RaisedAt(uint32_t code, const Operation& operation, uint32_t line) {
    return RaisedIn(code, operation.name, line);
}

Outcome Refused(const Operation& operation, uint16_t retCode, const char* message) {
    return RefusedIn(operation.name, operation.refusedLine, retCode, message);
}

Outcome UnreadableAt(const Operation& operation, uint32_t line) {
    return UnreadableIn(operation.name, line);
}

// Rows that every operation shares: the frame's errors and the daemon's result convention.
std::vector<ReplyCase> SharedReplyCases(const Operation& op) {
    const V& first = op.firstValue;
    return {
        {"error reply", ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "denied"),
         RaisedAt(Common::DBusFailure, op, op.callFailedLine)},
        {"reply without arguments", Reply({}),
         RaisedAt(Common::UnexpectedReply, op, op.noArgumentsLine)},
        {"return code 0 without a message", Reply({first, V::UInt16(0)}), Succeeds(op.createdPath)},
        {"return code 1", Reply({first, V::UInt16(1), V::String("/dev/vdb too small")}),
         Refused(op, 1, "/dev/vdb too small")},
        {"return code 2", Reply({first, V::UInt16(2), V::String("pool1")}),
         Refused(op, 2, "pool1")},
        {"return code 5",
         Reply({first, V::UInt16(5), V::String("no data for object path /org/storage/stratis1/7")}),
         Refused(op, 5, "no data for object path /org/storage/stratis1/7")},
        {"return code 65535", Reply({first, V::UInt16(65535), V::String("")}),
         Refused(op, 65535, "")},
        {"refusal after a first value of another shape",
         Reply({V::Int32(0), V::UInt16(3), V::String("busy")}), Refused(op, 3, "busy")},
        {"return code followed by an int32", Reply({first, V::UInt16(3), V::Int32(7)}),
         UnreadableAt(op, op.refusedLine)},
        {"return code of another type", Reply({first, V::UInt32(0), V::String("Ok")}),
         UnreadableAt(op, op.refusedLine)},
        {"single value", Reply({first}), UnreadableAt(op, op.refusedLine)},
    };
}

// Rows about the first value: read by the creating operations, skipped by the others.
std::vector<ReplyCase> FirstValueCases(const Operation& op) {
    auto ok = [](V first) { return Reply({std::move(first), V::UInt16(0), V::String("Ok")}); };
    const std::string otherPath = "/org/storage/stratis1/13";
    if (std::string(op.name) == "CreatePool") {
        return {
            {"path is a string", ok(V::Struct({V::String(PoolPath), V::Array("o")})),
             UnreadableAt(op, 443)},
            {"first value is a bare path, not a structure", ok(V::ObjectPath(PoolPath)),
             UnreadableAt(op, 443)},
            {"first value is a number", ok(V::UInt64(7)), UnreadableAt(op, 443)},
            {"first value is an empty array", ok(V::Array("o")), UnreadableAt(op, 443)},
            {"structure holding only the path", ok(V::Struct({V::ObjectPath(PoolPath)})),
             Succeeds(PoolPath)},
        };
    }
    if (std::string(op.name) == "CreateFilesystem") {
        return {
            {"two results: the first is taken",
             ok(V::Array({V::Struct({V::ObjectPath(FilesystemPath), V::String("fs1")}),
                          V::Struct({V::ObjectPath(otherPath), V::String("fs2")})})),
             Succeeds(FilesystemPath)},
            {"empty result list", ok(V::Array("(os)")), UnreadableAt(op, 502)},
            {"path is a string",
             ok(V::Array({V::Struct({V::String(FilesystemPath), V::String("fs1")})})),
             UnreadableAt(op, 502)},
            {"first value is a bare path, not a list", ok(V::ObjectPath(FilesystemPath)),
             UnreadableAt(op, 502)},
            {"list of paths, not of structures", ok(V::Array({V::ObjectPath(FilesystemPath)})),
             UnreadableAt(op, 502)},
        };
    }
    return {
        {"first value a number", ok(V::Int32(-1)), Succeeds("")},
        {"first value a string", ok(V::String("x")), Succeeds("")},
        {"first value an empty array", ok(V::Array("s")), Succeeds("")},
        {"first value a variant", ok(V::Variant(V::UInt16(9))), Succeeds("")},
    };
}

constexpr OperationOutcome::Checks Checks{.emptyOutputIsKept = true};

void ExpectOutcome(const Common::Error& result, const std::string& output,
                   const Outcome& expected) {
    OperationOutcome::ExpectOutcome(result, output, expected, Checks);
}

class StateChangingOperation : public TestSupport::BusTest,
                               public ::testing::WithParamInterface<Operation> {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address());
    }

    Common::Error Run(std::string& output) { return GetParam().run(*client_, output); }
    ScriptedReply Success() const {
        return Reply({GetParam().firstValue, V::UInt16(0), V::String("Ok")});
    }

    std::shared_ptr<DuravOd::StratisClient> client_;
    std::unique_ptr<FakeDaemon> daemon_;
};

TEST_P(StateChangingOperation, SendsItsCallToTheDaemon) {
    const Operation& op = GetParam();
    daemon_->Queue(Success());
    std::string output = "kept";
    Common::Error result = Run(output);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_EQ(output, op.createdPath.empty() ? "kept" : op.createdPath);

    ASSERT_EQ(daemon_->CallCount(), 1u);
    const TestSupport::ReceivedCall call = daemon_->Calls().front();
    EXPECT_EQ(call.destination, "org.storage.stratis1");
    EXPECT_EQ(call.path, op.path);
    EXPECT_EQ(call.interface, op.interface);
    EXPECT_EQ(call.member, op.member);
    EXPECT_EQ(call.signature, op.signature);
    EXPECT_EQ(call.Arguments(), op.arguments);
}

TEST_P(StateChangingOperation, WaitsTwoMinutesForTheReply) {
    SKIP_UNLESS_DBUS_SPY_AVAILABLE();
    TestSupport::DBusSpy::Instance().Reset();
    daemon_->Queue(Success());
    std::string output = "kept";
    ASSERT_FALSE(Run(output).Failed());
    const auto sent = TestSupport::DBusSpy::Instance().BlockingCalls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().member, GetParam().member);
    EXPECT_EQ(sent.front().timeoutMs, 120000);
}

TEST_P(StateChangingOperation, ReadsEveryReplyShape) {
    const Operation& op = GetParam();
    std::vector<ReplyCase> cases = SharedReplyCases(op);
    for (ReplyCase& row : FirstValueCases(op)) {
        cases.push_back(std::move(row));
    }
    ExpectEveryReply(
        *daemon_, cases, [this](std::string& output) { return Run(output); }, Checks);
}

TEST_P(StateChangingOperation, ErrorReplyCarriesTheBusErrorsNameAndMessage) {
    daemon_->Queue(ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "denied"));
    std::string output = "kept";
    Common::Error result = Run(output);
    ASSERT_TRUE(result.Failed());
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Message"), "denied");
}

// The bus answers NoReply as soon as the daemon's connection goes; the call must not sit out
// its two minutes, and the client must stay usable for the next daemon.
TEST_P(StateChangingOperation, DaemonExitingWithoutAReplyComesBackPromptly) {
    const Operation& op = GetParam();
    daemon_->Queue(ScriptedReply::NoReplyAndExit());
    std::string output = "kept";
    const auto start = std::chrono::steady_clock::now();
    Common::Error result = Run(output);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ExpectOutcome(result, output, RaisedAt(Common::DBusFailure, op, op.callFailedLine));
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.NoReply");

    FakeDaemon next(Bus().Address());
    next.Queue(Success());
    EXPECT_FALSE(Run(output).Failed());
}

INSTANTIATE_TEST_SUITE_P(Each, StateChangingOperation, ::testing::ValuesIn(Operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param.name);
                         });

// Inputs refused before a message is built, and inputs at the edge of what is sent.
class OperationInputs : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address());
        if (TestSupport::DBusSpy::Available()) {
            TestSupport::DBusSpy::Instance().Reset();
        }
    }

    void ExpectNothingSent() {
        if (TestSupport::DBusSpy::Available()) {
            EXPECT_TRUE(TestSupport::DBusSpy::Instance().BlockingCalls().empty());
        }
        EXPECT_FALSE(daemon_->WaitForCalls(1, 200ms));
    }

    // Runs `call`, which must succeed, and gives the arguments the daemon received.
    std::vector<V> SentArguments(const std::function<Common::Error()>& call,
                                 const char* signature) {
        const size_t before = daemon_->CallCount();
        daemon_->SetResponder([](const TestSupport::ReceivedCall& received) {
            for (const Operation& op : Operations()) {
                if (received.member == op.member) {
                    return Reply({op.firstValue, V::UInt16(0), V::String("Ok")});
                }
            }
            return ScriptedReply::Error("org.freedesktop.DBus.Error.UnknownMethod", "unknown");
        });
        Common::Error result = call();
        EXPECT_FALSE(result.Failed()) << result.Describe();
        const auto calls = daemon_->Calls();
        if (calls.size() != before + 1) {
            ADD_FAILURE() << "expected exactly one call";
            return {};
        }
        EXPECT_EQ(calls.back().signature, signature);
        return calls.back().Arguments();
    }

    std::shared_ptr<DuravOd::StratisClient> client_;
    std::unique_ptr<FakeDaemon> daemon_;
};

struct RefusedInput {
    const char* name;
    std::function<Common::Error(DuravOd::StratisClient&, std::string& output)> run;
    const char* function;
    uint32_t line;
};

// Each input is refused as InvalidArgs at its row's location, and the output keeps its value.
template <size_t Count>
void ExpectRefusedAsInvalidArgs(DuravOd::StratisClient& client,
                                const RefusedInput (&cases)[Count]) {
    for (const RefusedInput& row : cases) {
        SCOPED_TRACE(row.name);
        std::string output = "kept";
        Common::Error result = row.run(client, output);
        ExpectOutcome(result, output, RaisedIn(Common::DBusFailure, row.function, row.line));
        EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                     "org.freedesktop.DBus.Error.InvalidArgs");
    }
}

TEST_F(OperationInputs, InvalidObjectPathsAreRefusedAndNothingIsSent) {
    auto& client = *client_;
    const RefusedInput cases[] = {
        {"AddCacheDevices, empty pool path",
         [](auto& c, auto&) { return c.AddCacheDevices("", Devices); }, "AddCacheDevices", 450},
        {"AddCacheDevices, pool path ending in /",
         [](auto& c, auto&) { return c.AddCacheDevices(PoolPath + "/", Devices); },
         "AddCacheDevices", 450},
        {"CreateFilesystem, empty pool path",
         [](auto& c, auto& out) { return c.CreateFilesystem("", "fs1", out); }, "CreateFilesystem",
         474},
        {"CreateFilesystem, pool path ending in /",
         [](auto& c, auto& out) { return c.CreateFilesystem(PoolPath + "/", "fs1", out); },
         "CreateFilesystem", 474},
        {"DestroyPool, empty pool path", [](auto& c, auto&) { return c.DestroyPool(""); },
         "DestroyPool", 509},
        {"DestroyPool, pool path ending in /",
         [](auto& c, auto&) { return c.DestroyPool(PoolPath + "/"); }, "DestroyPool", 509},
        {"DestroyFilesystem, empty pool path",
         [](auto& c, auto&) { return c.DestroyFilesystem("", FilesystemPath); },
         "DestroyFilesystem", 533},
        {"DestroyFilesystem, both paths bad: the pool's is checked first",
         [](auto& c, auto&) { return c.DestroyFilesystem(PoolPath + "/", ""); },
         "DestroyFilesystem", 533},
        {"DestroyFilesystem, good pool path, empty filesystem path",
         [](auto& c, auto&) { return c.DestroyFilesystem(PoolPath, ""); }, "DestroyFilesystem",
         535},
        {"DestroyFilesystem, good pool path, filesystem path ending in /",
         [](auto& c, auto&) { return c.DestroyFilesystem(PoolPath, FilesystemPath + "/"); },
         "DestroyFilesystem", 535},
    };
    ExpectRefusedAsInvalidArgs(client, cases);
    ExpectNothingSent();
}

// libdbus aborts the process on text that is not UTF-8; such input is an error instead.
TEST_F(OperationInputs, TextThatIsNotUtf8IsRefusedAndNothingIsSent) {
    auto& client = *client_;
    const std::string bad = "fs\xff\xfe";
    const RefusedInput cases[] = {
        {"CreatePool name", [&](auto& c, auto& out) { return c.CreatePool(bad, Devices, out); },
         "CreatePool", 423},
        {"CreatePool device",
         [&](auto& c, auto& out) {
             return c.CreatePool("pool1", {"/dev/vdb", bad}, out);
         },
         "CreatePool", 423},
        {"AddCacheDevices device",
         [&](auto& c, auto&) { return c.AddCacheDevices(PoolPath, {bad}); }, "AddCacheDevices",
         456},
        {"CreateFilesystem name",
         [&](auto& c, auto& out) { return c.CreateFilesystem(PoolPath, bad, out); },
         "CreateFilesystem", 480},
    };
    ExpectRefusedAsInvalidArgs(client, cases);
    ExpectNothingSent();

    std::string output;
    EXPECT_EQ(SentArguments([&] { return client.CreateFilesystem(PoolPath, "fs1", output); }, "as"),
              std::vector<V>{V::Array({V::String("fs1")})})
        << "the client stays usable after refusing text";
}

// D-Bus text cannot hold a zero byte: sent, such a name or device would be cut short and name
// another object than the host asked for.
TEST_F(OperationInputs, TextWithAZeroByteIsRefusedAndNothingIsSent) {
    auto& client = *client_;
    const std::string zeroInName("po\0ol", 5);
    const std::string zeroInDevice("/dev/vdb\0/dev/sda", 17);
    struct Row {
        RefusedInput input;
        const char* message;
    };
    const Row rows[] = {
        {{"CreatePool name",
          [&](auto& c, auto& out) { return c.CreatePool(zeroInName, Devices, out); }, "CreatePool",
          423},
         "The pool name contains a zero byte, which D-Bus text cannot hold"},
        {{"CreatePool device",
          [&](auto& c, auto& out) {
              return c.CreatePool("pool1", {"/dev/vdc", zeroInDevice}, out);
          },
          "CreatePool", 423},
         "A device path contains a zero byte, which D-Bus text cannot hold"},
        {{"AddCacheDevices device",
          [&](auto& c, auto&) { return c.AddCacheDevices(PoolPath, {zeroInDevice}); },
          "AddCacheDevices", 456},
         "A device path contains a zero byte, which D-Bus text cannot hold"},
        {{"CreateFilesystem name",
          [&](auto& c, auto& out) { return c.CreateFilesystem(PoolPath, zeroInName, out); },
          "CreateFilesystem", 480},
         "The filesystem name contains a zero byte, which D-Bus text cannot hold"},
    };
    for (const Row& row : rows) {
        ExpectRefusedAsInvalidArgs(client, {row.input});
        std::string output;
        EXPECT_STREQ(Common::ErrorTextField(row.input.run(client, output).Head(), "Message"),
                     row.message);
    }
    ExpectNothingSent();

    std::string output;
    EXPECT_EQ(
        SentArguments([&] { return client.CreatePool("po", Devices, output); }, "s(bq)as").front(),
        V::String("po"))
        << "the client stays usable after refusing text";
}

TEST_F(OperationInputs, ArgumentsAtTheEdges) {
    auto& client = *client_;
    std::string output;
    const std::vector<V> emptyDevices = {V::Array("s")};

    EXPECT_EQ(SentArguments([&] { return client.CreatePool("pool1", {}, output); }, "s(bq)as"),
              (std::vector<V>{V::String("pool1"), V::Struct({V::Boolean(true), V::UInt16(0)}),
                              V::Array("s")}))
        << "an empty device list is sent as an empty array";
    EXPECT_EQ(SentArguments([&] { return client.AddCacheDevices(PoolPath, {}); }, "as"),
              emptyDevices);
    EXPECT_EQ(SentArguments([&] { return client.CreateFilesystem(PoolPath, "", output); }, "as"),
              std::vector<V>{V::Array({V::String("")})})
        << "an empty name is still one element";
}

}  // namespace
