// SPDX-License-Identifier: MIT
// The five operations that change the daemon's state against a 2.x and a 3.x fake daemon: what
// each sends in that generation, how it reads every reply shape there, and what a host built
// for 1.x sees of the newer daemon's "nothing to do" answers and refusals.
#include <gtest/gtest.h>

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
#include "support/FakeDaemon.h"

namespace {

using namespace OperationOutcome;
using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using V = TestSupport::Value;

const std::vector<std::string> Devices = {"/dev/vdb", "/dev/vdc"};

V Devs() {
    return V::Array({V::String("/dev/vdb"), V::String("/dev/vdc")});
}
V Changed(bool changed, V rest) {
    return V::Struct({V::Boolean(changed), std::move(rest)});
}

struct Generation {
    const char* busName;
    std::string root;  // the manager's path; objects are below it
    const char* manager;
    const char* pool;
    uint32_t offset;  // of its lines from the 1.x lines
};

const Generation Two{"org.storage.stratis2", "/org/storage/stratis2",
                     "org.storage.stratis2.Manager", "org.storage.stratis2.pool", 400};
const Generation Three{"org.storage.stratis3", "/org/storage/stratis3",
                       "org.storage.stratis3.Manager.r0", "org.storage.stratis3.pool.r0", 700};

// One operation in one generation: the call it makes, its lines, and the results the daemon
// sends when it did the work and when there was nothing to do.
struct Operation {
    std::string name;
    const Generation* generation;
    std::function<Common::Error(DuravOd::StratisClient&, std::string& output)> run;
    std::string path;
    std::string interface;
    const char* member;
    const char* signature;
    std::vector<V> arguments;
    uint32_t callFailedLine;
    uint32_t noArgumentsLine;
    uint32_t refusedLine;
    uint32_t resultUnreadLine;
    uint32_t nameInUseLine;  // 0: "nothing to do" is success
    V done;
    V nothingToDo;
    std::string createdPath;  // what a creating operation hands out for `done`
};

void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

std::string PoolPathOf(const Generation& g) {
    return g.root + "/7";
}
std::string FilesystemPathOf(const Generation& g) {
    return g.root + "/12";
}

std::vector<Operation> OperationsOf(const Generation& g) {
    const std::string pool = PoolPathOf(g);
    const std::string fs = FilesystemPathOf(g);
    const uint32_t o = g.offset;
    const bool three = &g == &Three;
    const std::string suffix = three ? "3" : "2";
    std::vector<V> createPoolArguments = {V::String("pool1"),
                                          V::Struct({V::Boolean(false), V::UInt16(0)}), Devs()};
    if (three) {
        createPoolArguments.push_back(V::Struct({V::Boolean(false), V::String("")}));
        createPoolArguments.push_back(
            V::Struct({V::Boolean(false), V::Struct({V::String(""), V::String("")})}));
    }
    return {
        {"CreatePool" + suffix, &g,
         [](DuravOd::StratisClient& client, std::string& output) {
             return client.CreatePool("pool1", Devices, output);
         },
         g.root, g.manager, "CreatePool", three ? "s(bq)as(bs)(b(ss))" : "s(bq)as",
         createPoolArguments, 427 + o, 431 + o, 438 + o, 443 + o, 445 + o,
         Changed(true, V::Struct({V::ObjectPath(pool), V::Array({V::ObjectPath(g.root + "/8"),
                                                                 V::ObjectPath(g.root + "/9")})})),
         Changed(false, V::Struct({V::ObjectPath("/"), V::Array("o")})), pool},
        {"AddCacheDevices" + suffix,
         &g,
         [pool](DuravOd::StratisClient& client, std::string&) {
             return client.AddCacheDevices(pool, Devices);
         },
         pool,
         g.pool,
         "AddCacheDevs",
         "as",
         {Devs()},
         460 + o,
         464 + o,
         468 + o,
         470 + o,
         0,
         Changed(true, V::Array({V::ObjectPath(g.root + "/10")})),
         Changed(false, V::Array("o")),
         ""},
        {"CreateFilesystem" + suffix,
         &g,
         [pool](DuravOd::StratisClient& client, std::string& output) {
             return client.CreateFilesystem(pool, "fs1", output);
         },
         pool,
         g.pool,
         "CreateFilesystems",
         three ? "a(s(bs))" : "as",
         {three ? V::Array({V::Struct(
                      {V::String("fs1"), V::Struct({V::Boolean(false), V::String("")})})})
                : V::Array({V::String("fs1")})},
         484 + o,
         488 + o,
         495 + o,
         502 + o,
         504 + o,
         Changed(true, V::Array({V::Struct({V::ObjectPath(fs), V::String("fs1")})})),
         Changed(false, V::Array("(os)")),
         fs},
        {"DestroyPool" + suffix,
         &g,
         [pool](DuravOd::StratisClient& client, std::string&) { return client.DestroyPool(pool); },
         g.root,
         g.manager,
         "DestroyPool",
         "o",
         {V::ObjectPath(pool)},
         519 + o,
         523 + o,
         527 + o,
         529 + o,
         0,
         Changed(true, V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")),
         Changed(false, V::String("00000000000000000000000000000000")),
         ""},
        {"DestroyFilesystem" + suffix,
         &g,
         [pool, fs](DuravOd::StratisClient& client, std::string&) {
             return client.DestroyFilesystem(pool, fs);
         },
         pool,
         g.pool,
         "DestroyFilesystems",
         "ao",
         {V::Array({V::ObjectPath(fs)})},
         547 + o,
         551 + o,
         555 + o,
         557 + o,
         0,
         Changed(true, V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")})),
         Changed(true, V::Array("s")),
         ""},
    };
}

std::vector<Operation> AllOperations() {
    std::vector<Operation> all = OperationsOf(Two);
    for (Operation& op : OperationsOf(Three)) {
        all.push_back(std::move(op));
    }
    return all;
}

const char* OperationName(const Operation& op) {
    const std::string& name = op.name;
    for (const char* known : {"CreatePool", "AddCacheDevices", "CreateFilesystem", "DestroyPool",
                              "DestroyFilesystem"}) {
        if (name.rfind(known, 0) == 0 && name.size() == std::string(known).size() + 1) {
            return known;
        }
    }
    return "";
}

Outcome RaisedAt(uint32_t code, const Operation& op, uint32_t line) {
    return RaisedIn(code, OperationName(op), line);
}

Outcome Refused(const Operation& op, uint16_t retCode, std::string message) {
    return RefusedIn(OperationName(op), op.refusedLine, retCode, std::move(message));
}

Outcome Unreadable(const Operation& op, uint32_t line) {
    return UnreadableIn(OperationName(op), line);
}

// What a 1.x daemon answers for a name in use.
Outcome NameInUse(const Operation& op, std::string name) {
    return {{Common::StratisRequestFailed, OperationName(op), op.nameInUseLine},
            {Common::StratisReturnCode, "CheckChangedResult", 1363},
            2,
            std::move(name),
            ""};
}

std::vector<ReplyCase> SharedReplyCases(const Operation& op) {
    auto answer = [](V result, uint16_t code, const char* message) {
        return Reply({std::move(result), V::UInt16(code), V::String(message)});
    };
    std::vector<ReplyCase> cases = {
        {"error reply", ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "denied"),
         RaisedAt(Common::DBusFailure, op, op.callFailedLine)},
        {"reply without arguments", Reply({}),
         RaisedAt(Common::UnexpectedReply, op, op.noArgumentsLine)},
        {"done", answer(op.done, 0, "Ok"), Succeeds(op.createdPath)},
        {"nothing to do", answer(op.nothingToDo, 0, "Ok"),
         op.nameInUseLine != 0
             ? NameInUse(op, OperationName(op) == std::string("CreatePool") ? "pool1" : "fs1")
             : Succeeds("")},
        {"refusal 1 keeps the daemon's text",
         answer(op.nothingToDo, 1, "Engine error: something went wrong"),
         Refused(op, 1, "Engine error: something went wrong")},
        {"refusal with a result led by true", answer(op.done, 1, "refused anyway"),
         Refused(op, 1, "refused anyway")},
        {"2.x busy code 3", answer(op.nothingToDo, 3, "filesystems remaining on pool"),
         Refused(op, 3, "filesystems remaining on pool")},
        {"refusal after a result of another shape",
         Reply({V::Int32(0), V::UInt16(4), V::String("no data")}), Refused(op, 4, "no data")},
        {"return code of another type", Reply({op.done, V::UInt32(0), V::String("Ok")}),
         Unreadable(op, op.refusedLine)},
        {"result only", Reply({op.done}), Unreadable(op, op.refusedLine)},
        {"1.x result shape: no changed flag", answer(V::Boolean(true), 0, "Ok"),
         Unreadable(op, op.resultUnreadLine)},
        {"result led by a number, not a flag",
         answer(V::Struct({V::UInt16(1), V::String("x")}), 0, "Ok"),
         Unreadable(op, op.resultUnreadLine)},
        {"result an array of flags", answer(V::Array({V::Boolean(true)}), 0, "Ok"),
         Unreadable(op, op.resultUnreadLine)},
        {"result a variant", answer(V::Variant(op.done), 0, "Ok"),
         Unreadable(op, op.resultUnreadLine)},
    };
    return cases;
}

// The creating operations also read the path behind the flag.
std::vector<ReplyCase> CreatedPathCases(const Operation& op) {
    auto ok = [](V result) { return Reply({std::move(result), V::UInt16(0), V::String("Ok")}); };
    const std::string pool = PoolPathOf(*op.generation);
    const std::string fs = FilesystemPathOf(*op.generation);
    const uint32_t line = op.resultUnreadLine;
    if (std::string(OperationName(op)) == "CreatePool") {
        return {
            {"pool path as a string",
             ok(Changed(true, V::Struct({V::String(pool), V::Array("o")}))), Unreadable(op, line)},
            {"bare path, not a structure", ok(Changed(true, V::ObjectPath(pool))),
             Unreadable(op, line)},
            {"changed flag alone", ok(V::Struct({V::Boolean(true)})), Unreadable(op, line)},
            {"structure holding only the path", ok(Changed(true, V::Struct({V::ObjectPath(pool)}))),
             Succeeds(pool)},
        };
    }
    if (std::string(OperationName(op)) == "CreateFilesystem") {
        return {
            {"two results: the first is taken",
             ok(Changed(true, V::Array({V::Struct({V::ObjectPath(fs), V::String("fs1")}),
                                        V::Struct({V::ObjectPath(pool + "/x"), V::String("b")})}))),
             Succeeds(fs)},
            {"changed but no result", ok(Changed(true, V::Array("(os)"))), Unreadable(op, line)},
            {"path as a string",
             ok(Changed(true, V::Array({V::Struct({V::String(fs), V::String("fs1")})}))),
             Unreadable(op, line)},
            {"list of paths, not of structures", ok(Changed(true, V::Array({V::ObjectPath(fs)}))),
             Unreadable(op, line)},
        };
    }
    return {
        {"anything behind the flag", ok(Changed(true, V::UInt64(7))), Succeeds("")},
        {"flag alone", ok(V::Struct({V::Boolean(false)})), Succeeds("")},
    };
}

void ExpectLocationId(const Common::ErrorInfo& record, const Raised& expected) {
    EXPECT_EQ(record.location.id, 0xD78EE5F61EF55724u + expected.line);
}

void ExpectOutcome(const Common::Error& result, const std::string& output,
                   const Outcome& expected) {
    OperationOutcome::ExpectOutcome(result, output, expected,
                                    {.location = ExpectLocationId, .emptyOutputIsKept = true});
}

class NewerGenerationOperation : public TestSupport::BusTest,
                                 public ::testing::WithParamInterface<Operation> {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address(), GetParam().generation->busName);
    }

    bool AsksForTheCacheFirst() const {
        return GetParam().generation == &Three && GetParam().member == std::string("AddCacheDevs");
    }
    // 3.x adds cache devices only after learning that the pool has a cache: say it has.
    void QueueReply(ScriptedReply reply) {
        if (AsksForTheCacheFirst()) {
            daemon_->Queue(Reply({V::Variant(V::Boolean(true))}));
        }
        daemon_->Queue(std::move(reply));
    }
    size_t CallsPerRun() const { return AsksForTheCacheFirst() ? 2 : 1; }
    Common::Error Run(std::string& output) { return GetParam().run(*client_, output); }

    std::shared_ptr<DuravOd::StratisClient> client_;
    std::unique_ptr<FakeDaemon> daemon_;
};

TEST_P(NewerGenerationOperation, SendsTheGenerationsCall) {
    const Operation& op = GetParam();
    QueueReply(Reply({op.done, V::UInt16(0), V::String("Ok")}));
    std::string output = "kept";
    Common::Error result = Run(output);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_EQ(output, op.createdPath.empty() ? "kept" : op.createdPath);

    ASSERT_EQ(daemon_->CallCount(), CallsPerRun());
    const TestSupport::ReceivedCall call = daemon_->Calls().back();
    EXPECT_EQ(call.destination, op.generation->busName);
    EXPECT_EQ(call.path, op.path);
    EXPECT_EQ(call.interface, op.interface);
    EXPECT_EQ(call.member, op.member);
    EXPECT_EQ(call.signature, op.signature);
    EXPECT_EQ(call.Arguments(), op.arguments);
}

TEST_P(NewerGenerationOperation, ReadsEveryReplyShape) {
    std::vector<ReplyCase> cases = SharedReplyCases(GetParam());
    for (ReplyCase& row : CreatedPathCases(GetParam())) {
        cases.push_back(std::move(row));
    }
    for (const ReplyCase& row : cases) {
        SCOPED_TRACE(row.name);
        QueueReply(row.reply);
        std::string output = "kept";
        ExpectOutcome(Run(output), output, row.expected);
    }
    EXPECT_TRUE(daemon_->ScriptProblems().empty());
    EXPECT_EQ(daemon_->CallCount(), cases.size() * CallsPerRun());
}

INSTANTIATE_TEST_SUITE_P(Each, NewerGenerationOperation, ::testing::ValuesIn(AllOperations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return info.param.name;
                         });

class ThreeXCache : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address(), Three.busName);
    }

    std::shared_ptr<DuravOd::StratisClient> client_;
    std::unique_ptr<FakeDaemon> daemon_;
};

// 3.x makes the cache tier with InitCache and refuses AddCacheDevs on a pool without one.
TEST_F(ThreeXCache, InitCacheWhenThePoolHasNoCacheYet) {
    const std::string pool = PoolPathOf(Three);
    struct Case {
        const char* name;
        ScriptedReply hasCache;
        const char* member;  // the call that follows, or null for none
        Outcome expected;
    };
    const Operation add = OperationsOf(Three)[1];
    const Case cases[] = {
        {"no cache yet", Reply({V::Variant(V::Boolean(false))}), "InitCache", Succeeds("")},
        {"cache there", Reply({V::Variant(V::Boolean(true))}), "AddCacheDevs", Succeeds("")},
        {"property unreadable",
         ScriptedReply::Error("org.freedesktop.DBus.Error.UnknownMethod",
                              "Path, Interface, or Method does not exist"),
         nullptr, RaisedAt(Common::DBusFailure, add, 1315)},
        {"property without value", Reply({}), nullptr,
         RaisedAt(Common::UnexpectedReply, add, 1317)},
        {"property of another type",
         Reply({V::Variant(V::String("false"))}),
         nullptr,
         {{Common::UnexpectedReply, "ExtractFromDBusValue", 87}, {}, 0, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = daemon_->CallCount();
        daemon_->Queue(c.hasCache);
        if (c.member != nullptr) {
            daemon_->Queue(Reply({Changed(true, V::Array({V::ObjectPath(Three.root + "/10")})),
                                  V::UInt16(0), V::String("Ok")}));
        }
        std::string output = "kept";
        ExpectOutcome(client_->AddCacheDevices(pool, Devices), output, c.expected);
        const auto calls = daemon_->Calls();
        ASSERT_EQ(calls.size(), before + (c.member != nullptr ? 2 : 1));
        const auto& asked = calls[before];
        EXPECT_EQ(asked.path, pool);
        EXPECT_EQ(asked.interface, "org.freedesktop.DBus.Properties");
        EXPECT_EQ(asked.member, "Get");
        EXPECT_EQ(asked.Arguments(), (std::vector<V>{V::String("org.storage.stratis3.pool.r0"),
                                                     V::String("HasCache")}));
        if (c.member != nullptr) {
            EXPECT_EQ(calls.back().interface, "org.storage.stratis3.pool.r0");
            EXPECT_EQ(calls.back().member, c.member);
            EXPECT_EQ(calls.back().Arguments(), std::vector<V>{Devs()});
        }
    }
}

TEST_F(ThreeXCache, InitCacheRefusalsAndShapesHaveLinesOfTheirOwn) {
    const std::string pool = PoolPathOf(Three);
    const Operation add = OperationsOf(Three)[1];
    const ReplyCase cases[] = {
        {"refused",
         Reply({Changed(false, V::Array("o")), V::UInt16(1),
                V::String("Use of a cache is not supported with an encrypted pool")}),
         {{Common::StratisRequestFailed, "AddCacheDevices", 1338},
          {Common::StratisReturnCode, "CheckStratisMethodResult", 305},
          1,
          "Use of a cache is not supported with an encrypted pool",
          ""}},
        {"1.x shape", Reply({V::Array("o"), V::UInt16(0), V::String("Ok")}), Unreadable(add, 1340)},
        {"call failed", ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "no"),
         RaisedAt(Common::DBusFailure, add, 1327)},
        {"no arguments", Reply({}), RaisedAt(Common::UnexpectedReply, add, 1331)},
        {"nothing new", Reply({Changed(false, V::Array("o")), V::UInt16(0), V::String("Ok")}),
         Succeeds("")},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        daemon_->Queue(Reply({V::Variant(V::Boolean(false))}));
        daemon_->Queue(c.reply);
        std::string output = "kept";
        ExpectOutcome(client_->AddCacheDevices(pool, Devices), output, c.expected);
    }
    EXPECT_EQ(daemon_->CallCount(), 2 * std::size(cases));
}

// Paths D-Bus refuses are refused before anything is sent, at each generation's own lines.
class NewerGenerationInputs : public TestSupport::BusTest {};

TEST_F(NewerGenerationInputs, InvalidPathsAreRefusedAtTheGenerationsLines) {
    for (const Generation* g : {&Two, &Three}) {
        SCOPED_TRACE(g->busName);
        FakeDaemon daemon(Bus().Address(), g->busName);
        daemon.SetResponder([](const TestSupport::ReceivedCall&) {
            return Reply({V::Variant(V::String("9.0.0"))});
        });
        std::shared_ptr<DuravOd::StratisClient> client;
        ASSERT_FALSE(DuravOd::StratisClient::Create(client).Failed());
        std::string version;
        ASSERT_FALSE(client->GetDaemonVersion(version).Failed()) << "settles the generation";
        const std::string good = PoolPathOf(*g);
        struct Case {
            const char* name;
            std::function<Common::Error()> run;
            const char* function;
            uint32_t line;
        };
        std::string out = "kept";
        const Case cases[] = {
            {"add cache", [&] { return client->AddCacheDevices("", Devices); }, "AddCacheDevices",
             450},
            {"create filesystem", [&] { return client->CreateFilesystem(good + "/", "f", out); },
             "CreateFilesystem", 474},
            {"destroy pool", [&] { return client->DestroyPool("x"); }, "DestroyPool", 509},
            {"destroy filesystem, pool path",
             [&] { return client->DestroyFilesystem("", FilesystemPathOf(*g)); },
             "DestroyFilesystem", 533},
            {"destroy filesystem, filesystem path",
             [&] { return client->DestroyFilesystem(good, "//"); }, "DestroyFilesystem", 535},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Common::Error result = c.run();
            ASSERT_TRUE(result.Failed());
            EXPECT_EQ(result.Head()->code, Common::DBusFailure);
            EXPECT_STREQ(result.Head()->location.function, c.function);
            EXPECT_EQ(result.Head()->location.line, c.line + g->offset);
            EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                         "org.freedesktop.DBus.Error.InvalidArgs");
        }
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(daemon.CallCount(), 1u) << "nothing but the version query was sent";
    }
}

}  // namespace
