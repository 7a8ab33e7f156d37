// SPDX-License-Identifier: MIT
// The second interface's operations that change the daemon's state, end to end through a
// private dbus-daemon and the fake daemon: what each sends, how each reads every reply shape,
// what it refuses before anything reaches the bus, and that outputs change only on success.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OperationOutcome.h"
#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/StratisClientExtensions.h"
#include "support/BusTest.h"
#include "support/DBusSpy.h"
#include "support/FakeDaemon.h"

namespace {

using namespace std::chrono_literals;
using namespace OperationOutcome;
using DuravOd::StratisClientExtensions;
using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using V = TestSupport::Value;

const std::string PoolPath = "/org/storage/stratis1/7";
const std::string FilesystemPath = "/org/storage/stratis1/12";
const std::string OtherFilesystemPath = "/org/storage/stratis1/14";
const std::vector<std::string> Devices = {"/dev/vdb", "/dev/vdc"};
const char PoolInterface[] = "org.storage.stratis1.pool";
const char FilesystemInterface[] = "org.storage.stratis1.filesystem";

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ",") + text;
    }
    return joined;
}

// Runs an operation with its outputs preset to values the daemon never sends, and describes
// the outputs afterwards: `untouched` in the row below when the operation left them alone.
using Run = std::function<Common::Error(StratisClientExtensions&, std::string& outputs)>;

Run WithPathList(
    std::function<Common::Error(StratisClientExtensions&, std::vector<std::string>&)> call) {
    return [call](StratisClientExtensions& client, std::string& outputs) {
        std::vector<std::string> list = {"kept"};
        Common::Error result = call(client, list);
        outputs = Joined(list);
        return result;
    };
}

Run WithPath(std::function<Common::Error(StratisClientExtensions&, std::string&)> call) {
    return [call](StratisClientExtensions& client, std::string& outputs) {
        std::string path = "kept";
        Common::Error result = call(client, path);
        outputs = path;
        return result;
    };
}

// `changed` starts true: a refused rename's reply carries false, which must not get out.
Run WithChanged(std::function<Common::Error(StratisClientExtensions&, bool&)> call) {
    return [call](StratisClientExtensions& client, std::string& outputs) {
        bool changed = true;
        Common::Error result = call(client, changed);
        outputs = changed ? "kept" : "unchanged";
        return result;
    };
}

struct Lines {
    uint32_t invalidPath, callFailed, noArguments, refused, resultUnread;
};

// One operation: how the host calls it, what it must send, where it raises, the first reply
// value of a success with the outputs it gives, and first values of a wrong shape.
struct Operation {
    const char* name;
    Run run;
    std::string path;
    const char* interface;
    const char* member;
    const char* signature;
    std::vector<V> arguments;
    Lines lines;
    V firstValue;
    std::string outputs;
    std::vector<V> wrongShapes;
};

void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

V Paths(std::vector<std::string> paths) {
    std::vector<V> values;
    for (std::string& path : paths) {
        values.push_back(V::ObjectPath(std::move(path)));
    }
    return values.empty() ? V::Array("o") : V::Array(std::move(values));
}

std::vector<Operation> Operations() {
    const std::string added1 = "/org/storage/stratis1/20", added2 = "/org/storage/stratis1/21";
    const std::vector<V> deviceArguments = {
        V::Array({V::String("/dev/vdb"), V::String("/dev/vdc")})};
    const std::vector<V> pathListWrongShapes = {V::Array({V::String(added1)}),
                                                V::ObjectPath(added1), V::Int32(0),
                                                V::Struct({V::Boolean(true), Paths({added1})})};
    return {
        {"AddDataDevices",
         WithPathList(
             [](auto& c, auto& added) { return c.AddDataDevices(PoolPath, Devices, added); }),
         PoolPath,
         PoolInterface,
         "AddDataDevs",
         "as",
         deviceArguments,
         {1621, 1622, 1623, 1627, 1628},
         Paths({added1, added2}),
         added1 + "," + added2,
         pathListWrongShapes},
        {"AddCacheDevices",
         WithPathList(
             [](auto& c, auto& added) { return c.AddCacheDevices(PoolPath, Devices, added); }),
         PoolPath,
         PoolInterface,
         "AddCacheDevs",
         "as",
         deviceArguments,
         {1631, 1632, 1633, 1637, 1638},
         Paths({added1}),
         added1,
         pathListWrongShapes},
        {"SnapshotFilesystem",
         WithPath([](auto& c, auto& path) {
             return c.SnapshotFilesystem(PoolPath, FilesystemPath, "home-snap", path);
         }),
         PoolPath,
         PoolInterface,
         "SnapshotFilesystem",
         "os",
         {V::ObjectPath(FilesystemPath), V::String("home-snap")},
         {1641, 1643, 1644, 1648, 1649},
         V::ObjectPath(added1),
         added1,
         {V::String(added1), Paths({added1}),
          V::Struct({V::Boolean(true), V::ObjectPath(added1)})}},
        {"RenamePool",
         WithChanged(
             [](auto& c, bool& changed) { return c.RenamePool(PoolPath, "vault", changed); }),
         PoolPath,
         PoolInterface,
         "SetName",
         "s",
         {V::String("vault")},
         {1651, 1652, 1653, 1657, 1658},
         V::Boolean(true),
         "kept",
         {V::String("true"), V::UInt16(1), V::Struct({V::Boolean(true), V::String("uuid")})}},
        {"RenameFilesystem",
         WithChanged([](auto& c, bool& changed) {
             return c.RenameFilesystem(FilesystemPath, "docs", changed);
         }),
         FilesystemPath,
         FilesystemInterface,
         "SetName",
         "s",
         {V::String("docs")},
         {1661, 1662, 1663, 1667, 1668},
         V::Boolean(true),
         "kept",
         {V::String("true"), V::Array("b")}},
        {"DestroyFilesystems",
         WithPathList([](auto& c, auto& uuids) {
             return c.DestroyFilesystems(PoolPath, {FilesystemPath, OtherFilesystemPath}, uuids);
         }),
         PoolPath,
         PoolInterface,
         "DestroyFilesystems",
         "ao",
         {Paths({FilesystemPath, OtherFilesystemPath})},
         {1671, 1673, 1674, 1678, 1679},
         V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c"),
                   V::String("0a1b2c3d4e5f60718293a4b5c6d7e8f9")}),
         "5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c,0a1b2c3d4e5f60718293a4b5c6d7e8f9",
         {Paths({FilesystemPath}), V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")}},
    };
}

Outcome RaisedAt(uint32_t code, const Operation& op, uint32_t line) {
    return RaisedIn(code, op.name, line);
}

Outcome Refused(const Operation& op, uint16_t retCode, const char* message) {
    return RefusedIn(op.name, op.lines.refused, retCode, message);
}

Outcome UnreadableAt(const Operation& op, uint32_t line) {
    return UnreadableIn(op.name, line);
}

// The frame's errors and the daemon's result convention, the same for every operation, then
// the first values of the wrong shape and the daemon's "nothing done" answers.
std::vector<ReplyCase> ReplyCases(const Operation& op) {
    const V& first = op.firstValue;
    auto ok = [](V value) { return Reply({std::move(value), V::UInt16(0), V::String("Ok")}); };
    std::vector<ReplyCase> cases = {
        {"error reply", ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "denied"),
         RaisedAt(Common::DBusFailure, op, op.lines.callFailed)},
        {"reply without arguments", Reply({}),
         RaisedAt(Common::UnexpectedReply, op, op.lines.noArguments)},
        {"return code 0 without a message", Reply({first, V::UInt16(0)}), Succeeds(op.outputs)},
        {"return code 1", Reply({first, V::UInt16(1), V::String("/dev/vdb is in use")}),
         Refused(op, 1, "/dev/vdb is in use")},
        {"return code 2", Reply({first, V::UInt16(2), V::String("vault")}),
         Refused(op, 2, "vault")},
        {"return code 5", Reply({first, V::UInt16(5), V::String("no data for object path")}),
         Refused(op, 5, "no data for object path")},
        {"return code 65535", Reply({first, V::UInt16(65535), V::String("")}),
         Refused(op, 65535, "")},
        {"refusal after a first value of another shape",
         Reply({V::Int32(0), V::UInt16(3), V::String("busy")}), Refused(op, 3, "busy")},
        {"return code followed by an int32", Reply({first, V::UInt16(3), V::Int32(7)}),
         UnreadableAt(op, op.lines.refused)},
        {"return code of another type", Reply({first, V::UInt32(0), V::String("Ok")}),
         UnreadableAt(op, op.lines.refused)},
        {"single value", Reply({first}), UnreadableAt(op, op.lines.refused)},
    };
    for (const V& shape : op.wrongShapes) {
        cases.push_back({"first value " + TestSupport::ToString(shape), ok(shape),
                         UnreadableAt(op, op.lines.resultUnread)});
    }
    return cases;
}

void ExpectLocationFile(const Common::ErrorInfo& record, const Raised& /*expected*/) {
    EXPECT_STREQ(record.location.file, "core/linex/poolbridge/impl/stratis");
}

constexpr OperationOutcome::Checks Checks{.location = ExpectLocationFile,
                                          .emptyOutputIsKept = false};

void ExpectRaised(const Common::ErrorInfo* record, const Raised& expected) {
    OperationOutcome::ExpectRaised(record, expected, Checks);
}

void ExpectOutcome(const Common::Error& result, const std::string& outputs,
                   const Outcome& expected) {
    OperationOutcome::ExpectOutcome(result, outputs, expected, Checks);
}

class ExtensionClient : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        std::shared_ptr<DuravOd::StratisClient> client;
        ASSERT_FALSE(DuravOd::StratisClient::Create(client).Failed());
        extensions_ = std::dynamic_pointer_cast<StratisClientExtensions>(client);
        ASSERT_NE(extensions_, nullptr) << "the client does not implement the second interface";
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address());
    }

    std::shared_ptr<StratisClientExtensions> extensions_;
    std::unique_ptr<FakeDaemon> daemon_;
};

class ChangingOperation : public ExtensionClient, public ::testing::WithParamInterface<Operation> {
  protected:
    Common::Error Run(std::string& outputs) { return GetParam().run(*extensions_, outputs); }
    ScriptedReply Success() const {
        return Reply({GetParam().firstValue, V::UInt16(0), V::String("Ok")});
    }
};

TEST_P(ChangingOperation, SendsItsCallToTheDaemonAndWaitsTwoMinutes) {
    const Operation& op = GetParam();
    if (TestSupport::DBusSpy::Available()) {
        TestSupport::DBusSpy::Instance().Reset();
    }
    daemon_->Queue(Success());
    std::string outputs;
    Common::Error result = Run(outputs);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_EQ(outputs, op.outputs);

    ASSERT_EQ(daemon_->CallCount(), 1u);
    const TestSupport::ReceivedCall call = daemon_->Calls().front();
    EXPECT_EQ(call.destination, "org.storage.stratis1");
    EXPECT_EQ(call.path, op.path);
    EXPECT_EQ(call.interface, op.interface);
    EXPECT_EQ(call.member, op.member);
    EXPECT_EQ(call.signature, op.signature);
    EXPECT_EQ(call.Arguments(), op.arguments);
    if (TestSupport::DBusSpy::Available()) {
        const auto sent = TestSupport::DBusSpy::Instance().BlockingCalls();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().timeoutMs, 120000);
    }
}

TEST_P(ChangingOperation, ReadsEveryReplyShape) {
    ExpectEveryReply(
        *daemon_, ReplyCases(GetParam()), [this](std::string& outputs) { return Run(outputs); },
        Checks);
}

TEST_P(ChangingOperation, DaemonExitingWithoutAReplyComesBackPromptly) {
    const Operation& op = GetParam();
    daemon_->Queue(ScriptedReply::NoReplyAndExit());
    std::string outputs;
    const auto start = std::chrono::steady_clock::now();
    Common::Error result = Run(outputs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ExpectOutcome(result, outputs, RaisedAt(Common::DBusFailure, op, op.lines.callFailed));
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.NoReply");

    FakeDaemon next(Bus().Address());
    next.Queue(Success());
    EXPECT_FALSE(Run(outputs).Failed());
}

INSTANTIATE_TEST_SUITE_P(Each, ChangingOperation, ::testing::ValuesIn(Operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param.name);
                         });

// The daemon's answers that nothing was done are successes that say so.
TEST_F(ExtensionClient, NothingDoneIsSaidInTheOutputs) {
    auto ok = [](V value) { return Reply({std::move(value), V::UInt16(0), V::String("Ok")}); };
    std::vector<std::string> list = {"kept"};
    daemon_->Queue(ok(V::Array("o")));
    EXPECT_FALSE(extensions_->AddDataDevices(PoolPath, Devices, list).Failed());
    EXPECT_TRUE(list.empty()) << "every device was in the pool already";

    list = {"kept"};
    daemon_->Queue(ok(V::Array("o")));
    EXPECT_FALSE(extensions_->AddCacheDevices(PoolPath, Devices, list).Failed());
    EXPECT_TRUE(list.empty());

    list = {"kept"};
    daemon_->Queue(ok(V::Array("s")));
    EXPECT_FALSE(extensions_->DestroyFilesystems(PoolPath, {FilesystemPath}, list).Failed());
    EXPECT_TRUE(list.empty()) << "no path named a filesystem of the pool";

    bool changed = true;
    daemon_->Queue(ok(V::Boolean(false)));
    EXPECT_FALSE(extensions_->RenamePool(PoolPath, "tank", changed).Failed());
    EXPECT_FALSE(changed) << "the pool had that name already";

    changed = true;
    daemon_->Queue(ok(V::Boolean(false)));
    EXPECT_FALSE(extensions_->RenameFilesystem(FilesystemPath, "home", changed).Failed());
    EXPECT_FALSE(changed);
}

struct RefusedInput {
    const char* name;
    std::function<Common::Error(StratisClientExtensions&, std::string& outputs)> run;
    const char* function;
    uint32_t line;
};

class ExtensionInputs : public ExtensionClient {
  protected:
    void SetUp() override {
        ExtensionClient::SetUp();
        if (TestSupport::DBusSpy::Available()) {
            TestSupport::DBusSpy::Instance().Reset();
        }
    }

    template <size_t Count>
    void ExpectRefusedAsInvalidArgs(const RefusedInput (&cases)[Count]) {
        for (const RefusedInput& row : cases) {
            SCOPED_TRACE(row.name);
            std::string outputs = "kept";
            Common::Error result = row.run(*extensions_, outputs);
            ASSERT_TRUE(result.Failed());
            EXPECT_EQ(outputs, "kept");
            ExpectRaised(result.Head(), {Common::DBusFailure, row.function, row.line});
            EXPECT_EQ(result.Head()->cause, nullptr);
            EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                         "org.freedesktop.DBus.Error.InvalidArgs");
        }
        if (TestSupport::DBusSpy::Available()) {
            EXPECT_TRUE(TestSupport::DBusSpy::Instance().BlockingCalls().empty());
        }
        EXPECT_FALSE(daemon_->WaitForCalls(1, 200ms)) << "something was sent";
    }
};

TEST_F(ExtensionInputs, InvalidObjectPathsAreRefusedAndNothingIsSent) {
    const std::string bad = PoolPath + "/";
    const RefusedInput cases[] = {
        {"AddDataDevices, empty pool path",
         WithPathList([](auto& c, auto& out) { return c.AddDataDevices("", Devices, out); }),
         "AddDataDevices", 1621},
        {"AddCacheDevices, pool path ending in /",
         WithPathList([&](auto& c, auto& out) { return c.AddCacheDevices(bad, Devices, out); }),
         "AddCacheDevices", 1631},
        {"SnapshotFilesystem, both paths bad: the pool's is checked first",
         WithPath([&](auto& c, auto& out) { return c.SnapshotFilesystem(bad, "", "s", out); }),
         "SnapshotFilesystem", 1641},
        {"SnapshotFilesystem, origin path bad", WithPath([&](auto& c, auto& out) {
             return c.SnapshotFilesystem(PoolPath, "relative/path", "s", out);
         }),
         "SnapshotFilesystem", 1642},
        {"RenamePool, empty path",
         WithChanged([](auto& c, bool& out) { return c.RenamePool("", "vault", out); }),
         "RenamePool", 1651},
        {"RenameFilesystem, path with a zero byte", WithChanged([](auto& c, bool& out) {
             return c.RenameFilesystem(std::string("/org/storage\0/1", 15), "docs", out);
         }),
         "RenameFilesystem", 1661},
        {"DestroyFilesystems, pool path bad", WithPathList([&](auto& c, auto& out) {
             return c.DestroyFilesystems(bad, {FilesystemPath}, out);
         }),
         "DestroyFilesystems", 1671},
        {"DestroyFilesystems, one bad filesystem path among good ones",
         WithPathList([&](auto& c, auto& out) {
             return c.DestroyFilesystems(PoolPath, {FilesystemPath, "//", OtherFilesystemPath},
                                         out);
         }),
         "DestroyFilesystems", 1672},
    };
    ExpectRefusedAsInvalidArgs(cases);
}

// libdbus aborts the process on text that is not UTF-8; such input is an error instead.
TEST_F(ExtensionInputs, TextThatIsNotUtf8IsRefusedAndNothingIsSent) {
    const std::string bad = "na\xff\xfeme";
    const RefusedInput cases[] = {
        {"AddDataDevices device", WithPathList([&](auto& c, auto& out) {
             return c.AddDataDevices(PoolPath, {"/dev/vdb", bad}, out);
         }),
         "AddDataDevices", 1626},
        {"AddCacheDevices device",
         WithPathList([&](auto& c, auto& out) { return c.AddCacheDevices(PoolPath, {bad}, out); }),
         "AddCacheDevices", 1636},
        {"SnapshotFilesystem name", WithPath([&](auto& c, auto& out) {
             return c.SnapshotFilesystem(PoolPath, FilesystemPath, bad, out);
         }),
         "SnapshotFilesystem", 1647},
        {"RenamePool name",
         WithChanged([&](auto& c, bool& out) { return c.RenamePool(PoolPath, bad, out); }),
         "RenamePool", 1656},
        {"RenameFilesystem name", WithChanged([&](auto& c, bool& out) {
             return c.RenameFilesystem(FilesystemPath, bad, out);
         }),
         "RenameFilesystem", 1666},
    };
    ExpectRefusedAsInvalidArgs(cases);
}

TEST_F(ExtensionInputs, EmptyListsAreSentAsEmptyArrays) {
    daemon_->SetResponder([](const TestSupport::ReceivedCall& call) {
        V first = call.member == "DestroyFilesystems" ? V::Array("s") : V::Array("o");
        return Reply({first, V::UInt16(0), V::String("Ok")});
    });
    std::vector<std::string> list;
    EXPECT_FALSE(extensions_->AddDataDevices(PoolPath, {}, list).Failed());
    EXPECT_FALSE(extensions_->AddCacheDevices(PoolPath, {}, list).Failed());
    EXPECT_FALSE(extensions_->DestroyFilesystems(PoolPath, {}, list).Failed());
    const auto calls = daemon_->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Arguments(), std::vector<V>{V::Array("s")});
    EXPECT_EQ(calls[1].Arguments(), std::vector<V>{V::Array("s")});
    EXPECT_EQ(calls[2].Arguments(), std::vector<V>{V::Array("o")});
}

TEST_F(ExtensionClient, CallTimeoutsOutOfRangeAreRefusedAndChangeNothing) {
    struct Row {
        int queryMs, changeMs;
        uint32_t line;  // 0: accepted
    };
    const Row rows[] = {
        {-1, 120000, 0},
        {0, 0, 0},
        {1073741823, 1073741823, 0},
        {-2, 1000, 1681},
        {INT_MIN, 1000, 1681},
        {1073741824, 1000, 1681},
        {INT_MAX, 1000, 1681},
        {1000, -2, 1682},
        {1000, INT_MAX, 1682},
        {-5, -5, 1681},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.queryMs) + ", " + std::to_string(row.changeMs));
        Common::Error result = extensions_->SetCallTimeouts(row.queryMs, row.changeMs);
        if (row.line == 0) {
            EXPECT_FALSE(result.Failed()) << result.Describe();
            continue;
        }
        ASSERT_TRUE(result.Failed());
        ExpectRaised(result.Head(), {Common::DBusFailure, "SetCallTimeouts", row.line});
        EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                     "org.freedesktop.DBus.Error.InvalidArgs");
    }
}

// The client's timeouts reach every call of both interfaces; a refused setting changes none.
TEST_F(ExtensionClient, CallTimeoutsApplyToEveryCallOfTheClient) {
    SKIP_UNLESS_DBUS_SPY_AVAILABLE();
    daemon_->SetResponder([](const TestSupport::ReceivedCall& call) {
        if (call.member == "GetManagedObjects") {
            return Reply({V::Dict("o", "a{sa{sv}}")});
        }
        if (call.member == "CreatePool") {
            return Reply({V::Struct({V::ObjectPath(PoolPath), V::Array("o")}), V::UInt16(0),
                          V::String("Ok")});
        }
        return Reply({V::Boolean(true), V::UInt16(0), V::String("Ok")});
    });
    auto client = std::dynamic_pointer_cast<DuravOd::StratisClient>(extensions_);
    ASSERT_NE(client, nullptr);
    // The waits of one query, one change on each interface.
    auto waits = [&] {
        TestSupport::DBusSpy::Instance().Reset();
        std::vector<DuravOd::StratisPool> pools;
        std::vector<DuravOd::StratisPoolDetails> details;
        std::string path;
        bool changed = false;
        EXPECT_FALSE(client->GetConfiguration(pools).Failed());
        EXPECT_FALSE(extensions_->GetConfigurationDetails(details).Failed());
        EXPECT_FALSE(client->CreatePool("tank", Devices, path).Failed());
        EXPECT_FALSE(extensions_->RenamePool(PoolPath, "vault", changed).Failed());
        std::vector<int> timeouts;
        for (const auto& sent : TestSupport::DBusSpy::Instance().BlockingCalls()) {
            timeouts.push_back(sent.timeoutMs);
        }
        return timeouts;
    };
    EXPECT_EQ(waits(), (std::vector<int>{-1, -1, 120000, 120000})) << "the defaults";
    ASSERT_FALSE(extensions_->SetCallTimeouts(4000, 9000).Failed());
    EXPECT_EQ(waits(), (std::vector<int>{4000, 4000, 9000, 9000}));
    EXPECT_TRUE(extensions_->SetCallTimeouts(1000, -7).Failed());
    EXPECT_EQ(waits(), (std::vector<int>{4000, 4000, 9000, 9000})) << "nothing changed";
    ASSERT_FALSE(extensions_->SetCallTimeouts(-1, 120000).Failed());
    EXPECT_EQ(waits(), (std::vector<int>{-1, -1, 120000, 120000}));
}

TEST_F(ExtensionClient, AShortTimeoutEndsTheWaitForALateReply) {
    ASSERT_FALSE(extensions_->SetCallTimeouts(300, 300).Failed());
    daemon_->Queue(Reply({V::Boolean(true), V::UInt16(0), V::String("Ok")}).After(3s));
    bool changed = true;
    const auto start = std::chrono::steady_clock::now();
    Common::Error result = extensions_->RenamePool(PoolPath, "vault", changed);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result.Failed());
    EXPECT_TRUE(changed);
    ExpectRaised(result.Head(), {Common::DBusFailure, "RenamePool", 1652});
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.NoReply");
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2s);
}

TEST_F(ExtensionClient, DaemonApiIsTheGenerationOnTheBus) {
    std::string api = "kept";
    Common::Error result = extensions_->GetDaemonApi(api);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_EQ(api, "org.storage.stratis1");

    daemon_.reset();
    std::shared_ptr<DuravOd::StratisClient> fresh;
    ASSERT_FALSE(DuravOd::StratisClient::Create(fresh).Failed());
    auto freshExtensions = std::dynamic_pointer_cast<StratisClientExtensions>(fresh);
    ASSERT_NE(freshExtensions, nullptr);
    api = "kept";
    result = freshExtensions->GetDaemonApi(api);
    ASSERT_TRUE(result.Failed());
    EXPECT_EQ(api, "kept");
    ExpectRaised(result.Head(), {Common::DBusFailure, "FindDaemonGeneration", 1309});
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.ServiceUnknown");
}

// A host's own double of the first interface is not taken for the second.
TEST(SecondInterface, IsReachedOnlyFromClientsThatImplementIt) {
    struct FirstOnly : DuravOd::StratisClient {
        Common::Error GetDaemonVersion(std::string&) override { return {}; }
        Common::Error GetConfiguration(std::vector<DuravOd::StratisPool>&) override { return {}; }
        Common::Error CreatePool(const std::string&, const std::vector<std::string>&,
                                 std::string&) override {
            return {};
        }
        Common::Error AddCacheDevices(const std::string&,
                                      const std::vector<std::string>&) override {
            return {};
        }
        Common::Error CreateFilesystem(const std::string&, const std::string&,
                                       std::string&) override {
            return {};
        }
        Common::Error DestroyPool(const std::string&) override { return {}; }
        Common::Error DestroyFilesystem(const std::string&, const std::string&) override {
            return {};
        }
    };
    std::shared_ptr<DuravOd::StratisClient> double_ = std::make_shared<FirstOnly>();
    EXPECT_EQ(std::dynamic_pointer_cast<StratisClientExtensions>(double_), nullptr);
}

}  // namespace
