// SPDX-License-Identifier: MIT
// The second interface against a 2.x and a 3.x fake daemon: what each operation sends in that
// generation, how it reads the replies led by the "changed" flag, what it makes of the daemon's
// "nothing to do", the 3.x cache step, and the details query with each generation's shapes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/StratisClientExtensions.h"
#include "support/BusTest.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"
#include "support/ManagedObjects.h"

namespace {

using DuravOd::StratisClientExtensions;
using DuravOd::StratisPoolDetails;
using TestSupport::ExpectHead;
using TestSupport::FakeDaemon;
using TestSupport::ManagedObjects;
using TestSupport::NamedValues;
using TestSupport::Properties;
using TestSupport::ScriptedReply;
using V = TestSupport::Value;

const std::vector<std::string> Devices = {"/dev/vdb"};

struct Generation {
    int major;
    const char* busName;
    std::string root;
    std::string pool;
    std::string filesystem;
    std::string blockdev;
    uint32_t offset;  // of its lines from the 1.x lines
};

const Generation Two{2,
                     "org.storage.stratis2",
                     "/org/storage/stratis2",
                     "org.storage.stratis2.pool",
                     "org.storage.stratis2.filesystem",
                     "org.storage.stratis2.blockdev",
                     100};
const Generation Three{3,
                       "org.storage.stratis3",
                       "/org/storage/stratis3",
                       "org.storage.stratis3.pool.r0",
                       "org.storage.stratis3.filesystem.r0",
                       "org.storage.stratis3.blockdev.r0",
                       200};

V Changed(bool changed, V rest) {
    return V::Struct({V::Boolean(changed), std::move(rest)});
}

ScriptedReply Ok(V first) {
    return ScriptedReply::Return({std::move(first), V::UInt16(0), V::String("Ok")});
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ",") + text;
    }
    return joined;
}

// One operation in one generation, with its outputs described as text ("kept" when untouched).
struct Operation {
    std::string name;
    const Generation* generation;
    std::function<Common::Error(StratisClientExtensions&, std::string& outputs)> run;
    std::string path;
    std::string interface;
    const char* member;
    uint32_t callFailedLine, refusedLine, resultUnreadLine;
    V done;
    std::string doneOutputs;
    V nothingToDo;
    std::string nothingToDoOutputs;  // empty: refused as ALREADY_EXISTS at the name-in-use line
    uint32_t nameInUseLine;
};

void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

std::vector<Operation> OperationsOf(const Generation& g) {
    const std::string pool = g.root + "/7", fs = g.root + "/12", added = g.root + "/20";
    const uint32_t o = g.offset;
    const std::string suffix = std::to_string(g.major);
    auto paths =
        [](std::function<Common::Error(StratisClientExtensions&, std::vector<std::string>&)> call) {
            return [call](StratisClientExtensions& c, std::string& outputs) {
                std::vector<std::string> list = {"kept"};
                Common::Error result = call(c, list);
                outputs = Joined(list);
                return result;
            };
        };
    auto renamed = [](std::function<Common::Error(StratisClientExtensions&, bool&)> call) {
        return [call](StratisClientExtensions& c, std::string& outputs) {
            bool changed = true;
            Common::Error result = call(c, changed);
            outputs = changed ? "kept" : "unchanged";
            return result;
        };
    };
    std::vector<Operation> operations = {
        {"AddDataDevices" + suffix, &g,
         paths([pool](auto& c, auto& out) { return c.AddDataDevices(pool, Devices, out); }), pool,
         g.pool, "AddDataDevs", 1622 + o, 1627 + o, 1628 + o,
         Changed(true, V::Array({V::ObjectPath(added)})), added, Changed(false, V::Array("o")), "",
         0},
        {"SnapshotFilesystem" + suffix, &g,
         [pool, fs](StratisClientExtensions& c, std::string& outputs) {
             outputs = "kept";
             return c.SnapshotFilesystem(pool, fs, "snap", outputs);
         },
         pool, g.pool, "SnapshotFilesystem", 1643 + o, 1648 + o, 1649 + o,
         Changed(true, V::ObjectPath(added)), added, Changed(false, V::ObjectPath("/")), "",
         1650 + o},
        {"RenamePool" + suffix, &g,
         renamed([pool](auto& c, bool& out) { return c.RenamePool(pool, "vault", out); }), pool,
         g.pool, "SetName", 1652 + o, 1657 + o, 1658 + o,
         Changed(true, V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")), "kept",
         Changed(false, V::String("00000000000000000000000000000000")), "unchanged", 0},
        {"RenameFilesystem" + suffix, &g,
         renamed([fs](auto& c, bool& out) { return c.RenameFilesystem(fs, "docs", out); }), fs,
         g.filesystem, "SetName", 1662 + o, 1667 + o, 1668 + o,
         Changed(true, V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")), "kept",
         Changed(false, V::String("")), "unchanged", 0},
        {"DestroyFilesystems" + suffix, &g,
         paths([pool, fs](auto& c, auto& out) { return c.DestroyFilesystems(pool, {fs}, out); }),
         pool, g.pool, "DestroyFilesystems", 1673 + o, 1678 + o, 1679 + o,
         Changed(true, V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")})),
         "5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c", Changed(false, V::Array("s")), "", 0},
    };
    if (g.major == 2) {
        // 2.x base AddCacheDevs makes the cache itself, as 1.x does: no InitCache step.
        operations.push_back({"AddCacheDevices2", &g, paths([pool](auto& c, auto& out) {
                                  return c.AddCacheDevices(pool, Devices, out);
                              }),
                              pool, g.pool, "AddCacheDevs", 1632 + o, 1637 + o, 1638 + o,
                              Changed(true, V::Array({V::ObjectPath(added)})), added,
                              Changed(false, V::Array("o")), "", 0});
    }
    return operations;
}

std::vector<Operation> AllOperations() {
    std::vector<Operation> all = OperationsOf(Two);
    for (Operation& op : OperationsOf(Three)) {
        all.push_back(std::move(op));
    }
    return all;
}

void ExpectRaisedAt(const Common::ErrorInfo* record, uint32_t code, const std::string& function,
                    uint32_t line) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->code, code) << Common::DescribeRecord(record);
    EXPECT_EQ(std::string(record->location.function), function);
    EXPECT_EQ(record->location.line, line);
}

class NewerDaemon : public TestSupport::BusTest {
  protected:
    void Start(const Generation& generation) {
        std::shared_ptr<DuravOd::StratisClient> client;
        ASSERT_FALSE(DuravOd::StratisClient::Create(client).Failed());
        extensions_ = std::dynamic_pointer_cast<StratisClientExtensions>(client);
        ASSERT_NE(extensions_, nullptr);
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address(), generation.busName);
    }

    std::shared_ptr<StratisClientExtensions> extensions_;
    std::unique_ptr<FakeDaemon> daemon_;
};

class NewerOperation : public NewerDaemon, public ::testing::WithParamInterface<Operation> {
  protected:
    void SetUp() override {
        NewerDaemon::SetUp();
        Start(*GetParam().generation);
    }
    std::string OperationName() const {
        std::string name = GetParam().name;
        return name.substr(0, name.size() - 1);
    }
};

TEST_P(NewerOperation, SendsItsCallToThatGenerationAndReadsTheChangedFlag) {
    const Operation& op = GetParam();
    daemon_->Queue(Ok(op.done));
    std::string outputs;
    Common::Error result = op.run(*extensions_, outputs);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_EQ(outputs, op.doneOutputs);
    ASSERT_EQ(daemon_->CallCount(), 1u);
    const TestSupport::ReceivedCall call = daemon_->Calls().front();
    EXPECT_EQ(call.destination, op.generation->busName);
    EXPECT_EQ(call.path, op.path);
    EXPECT_EQ(call.interface, op.interface);
    EXPECT_EQ(call.member, op.member);

    std::string api;
    ASSERT_FALSE(extensions_->GetDaemonApi(api).Failed());
    EXPECT_EQ(api, op.generation->busName);
}

TEST_P(NewerOperation, NothingToDoIsSaidOrRefusedAsTheFirstGenerationRefuses) {
    const Operation& op = GetParam();
    daemon_->Queue(Ok(op.nothingToDo));
    std::string outputs;
    Common::Error result = op.run(*extensions_, outputs);
    if (op.nameInUseLine == 0) {
        ASSERT_FALSE(result.Failed()) << result.Describe();
        EXPECT_EQ(outputs, op.nothingToDoOutputs);
        return;
    }
    ASSERT_TRUE(result.Failed());
    EXPECT_EQ(outputs, "kept");
    ExpectRaisedAt(result.Head(), Common::StratisRequestFailed, OperationName(), op.nameInUseLine);
    const Common::ErrorInfo* cause = result.Head()->cause;
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->code, Common::StratisReturnCode);
    EXPECT_EQ(Common::ErrorIntField(cause, "RetCode"), 2u);
    EXPECT_STREQ(Common::ErrorTextField(cause, "Message"), "snap");
}

TEST_P(NewerOperation, RefusalsAndWrongShapesKeepTheOutputs) {
    const Operation& op = GetParam();
    struct Row {
        const char* name;
        ScriptedReply reply;
        uint32_t code;
        uint32_t line;
        uint64_t retCode;  // of the cause when the daemon refused
    };
    const V inner = op.done.Children().at(1);
    const Row rows[] = {
        {"error reply", ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "no"),
         Common::DBusFailure, op.callFailedLine, 0},
        {"return code 1",
         ScriptedReply::Return({op.nothingToDo, V::UInt16(1), V::String("Entry in use")}),
         Common::StratisRequestFailed, op.refusedLine, 1},
        {"return code 4", ScriptedReply::Return({op.done, V::UInt16(4), V::String("internal")}),
         Common::StratisRequestFailed, op.refusedLine, 4},
        {"value without the flag", Ok(inner), Common::StratisRequestFailed, op.resultUnreadLine, 0},
        {"flag without the value", Ok(V::Struct({V::Boolean(true)})), Common::StratisRequestFailed,
         op.resultUnreadLine, 0},
        {"flag of another type", Ok(V::Struct({V::UInt32(1), inner})), Common::StratisRequestFailed,
         op.resultUnreadLine, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        daemon_->Queue(row.reply);
        std::string outputs = "kept";
        Common::Error result = op.run(*extensions_, outputs);
        ASSERT_TRUE(result.Failed());
        EXPECT_EQ(outputs, "kept");
        ExpectRaisedAt(result.Head(), row.code, OperationName(), row.line);
        if (row.retCode != 0) {
            ASSERT_NE(result.Head()->cause, nullptr);
            EXPECT_EQ(Common::ErrorIntField(result.Head()->cause, "RetCode"), row.retCode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, NewerOperation, ::testing::ValuesIn(AllOperations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return info.param.name;
                         });

// 3.x needs InitCache for a pool's first cache devices; the pool's HasCache tells.
TEST_F(NewerDaemon, ThreeXCacheDevicesGoThroughInitCacheWhileThePoolHasNoCache) {
    Start(Three);
    const std::string pool = Three.root + "/7";
    const std::string added = Three.root + "/20";
    for (bool hasCache : {false, true}) {
        SCOPED_TRACE(hasCache ? "pool with a cache" : "pool without a cache");
        const size_t before = daemon_->CallCount();
        daemon_->Queue(ScriptedReply::Return({V::Variant(V::Boolean(hasCache))}));
        daemon_->Queue(Ok(Changed(true, V::Array({V::ObjectPath(added)}))));
        std::vector<std::string> list;
        Common::Error result = extensions_->AddCacheDevices(pool, Devices, list);
        ASSERT_FALSE(result.Failed()) << result.Describe();
        EXPECT_EQ(list, std::vector<std::string>{added});
        const auto calls = daemon_->Calls();
        ASSERT_EQ(calls.size(), before + 2);
        EXPECT_EQ(calls[before].interface, "org.freedesktop.DBus.Properties");
        EXPECT_EQ(calls[before].member, "Get");
        EXPECT_EQ(calls[before].Arguments(),
                  (std::vector<V>{V::String(Three.pool), V::String("HasCache")}));
        EXPECT_EQ(calls[before + 1].member, hasCache ? "AddCacheDevs" : "InitCache");
        EXPECT_EQ(calls[before + 1].interface, Three.pool);
    }

    std::vector<std::string> kept = {"kept"};
    daemon_->Queue(ScriptedReply::Return({V::Variant(V::String("yes"))}));
    Common::Error result = extensions_->AddCacheDevices(pool, Devices, kept);
    ExpectHead(result, Common::UnexpectedReply, "ExtractFromDBusValue", 87);
    daemon_->Queue(ScriptedReply::Return({V::Variant(V::Boolean(false))}));
    daemon_->Queue(ScriptedReply::Return(
        {Changed(false, V::Array("o")), V::UInt16(1), V::String("encrypted pool")}));
    result = extensions_->AddCacheDevices(pool, Devices, kept);
    ExpectHead(result, Common::StratisRequestFailed, "AddCacheDevices", 1897);
    EXPECT_EQ(kept, std::vector<std::string>{"kept"});
}

NamedValues InPool(const std::string& pool, NamedValues properties) {
    properties.emplace_back("Pool", V::ObjectPath(pool));
    return properties;
}

// 3.x: every property in GetManagedObjects under the revision 0 interfaces, sizes in bytes,
// used values and device infos as (known, text) pairs.
TEST_F(NewerDaemon, ThreeXDetailsComeFromOneCallInBytes) {
    Start(Three);
    const std::string pool = Three.root + "/0";
    daemon_->Queue(ScriptedReply::Return({ManagedObjects({
        {pool,
         {{Three.pool, Properties({{"Name", V::String("tank")},
                                   {"TotalPhysicalSize", V::String("2147483648")},
                                   {"TotalPhysicalUsed", Changed(true, V::String("545259520"))}})},
          {"org.storage.stratis3.pool.r1", Properties({{"Name", V::String("not read")}})}}},
        {Three.root + "/1",
         {{Three.blockdev,
           Properties(InPool(pool, {{"Devnode", V::String("/dev/vdb")},
                                    {"TotalPhysicalSize", V::String("1073741824")},
                                    {"HardwareInfo", Changed(true, V::String("QEMU"))},
                                    {"UserInfo", Changed(false, V::String(""))},
                                    {"InitializationTime", V::UInt64(1700000000)}}))}}},
        {Three.root + "/2",
         {{Three.filesystem,
           Properties(InPool(pool, {{"Name", V::String("home")},
                                    {"Used", Changed(false, V::String(""))},
                                    {"Created", V::String("2024-05-01T08:00:00Z")}}))}}},
    })}));
    std::vector<StratisPoolDetails> pools;
    Common::Error result = extensions_->GetConfigurationDetails(pools);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    ASSERT_EQ(daemon_->CallCount(), 1u);
    EXPECT_EQ(daemon_->Calls()[0].path, Three.root);
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].Name, "tank");
    EXPECT_EQ(pools[0].TotalPhysicalSize, "2147483648") << "the daemon's text, in its bytes";
    EXPECT_EQ(pools[0].TotalPhysicalSizeBytes, uint64_t{2147483648});
    EXPECT_EQ(pools[0].TotalPhysicalUsedBytes, uint64_t{545259520});
    EXPECT_FALSE(pools[0].State || pools[0].ExtendState || pools[0].SpaceState)
        << "3.x has no pool states";
    ASSERT_EQ(pools[0].BlockDevs.size(), 1u);
    EXPECT_EQ(pools[0].BlockDevs[0].TotalPhysicalSizeBytes, uint64_t{1073741824});
    EXPECT_EQ(pools[0].BlockDevs[0].HardwareInfo, std::optional<std::string>("QEMU"));
    EXPECT_EQ(pools[0].BlockDevs[0].UserInfo, std::nullopt);
    EXPECT_EQ(pools[0].BlockDevs[0].State, std::nullopt);
    EXPECT_EQ(pools[0].BlockDevs[0].InitializationTime, uint64_t{1700000000});
    ASSERT_EQ(pools[0].Volumes.size(), 1u);
    EXPECT_EQ(pools[0].Volumes[0].UsedBytes, std::nullopt);
    EXPECT_TRUE(pools[0].Volumes[0].CreatedTime.has_value());
}

// 2.x: GetManagedObjects without sizes, then FetchProperties of every object, in bytes.
TEST_F(NewerDaemon, TwoXDetailsFetchTheirSizes) {
    Start(Two);
    const std::string pool = Two.root + "/1";
    const std::string dev = Two.root + "/2";
    const std::string fs = Two.root + "/3";
    auto fetched = [](std::vector<std::pair<std::string, V>> values) {
        V::Entries entries;
        for (auto& [key, value] : values) {
            entries.emplace_back(V::String(key), std::move(value));
        }
        return ScriptedReply::Return({V::Dict("s", "(bv)", std::move(entries))});
    };
    auto known = [](std::string text) {
        return V::Struct({V::Boolean(true), V::Variant(V::String(std::move(text)))});
    };
    daemon_->SetResponder([&](const TestSupport::ReceivedCall& call) {
        if (call.member == "GetManagedObjects") {
            return ScriptedReply::Return({ManagedObjects({
                {pool, {{Two.pool, Properties({{"Name", V::String("tank")}})}}},
                {dev, {{Two.blockdev, Properties(InPool(pool, {{"Devnode", V::String("/d")}}))}}},
                {fs, {{Two.filesystem, Properties(InPool(pool, {{"Name", V::String("home")}}))}}},
            })});
        }
        if (call.path == pool) {
            return fetched({{"TotalPhysicalSize", known("2147483648")},
                            {"TotalPhysicalUsed",
                             V::Struct({V::Boolean(false), V::Variant(V::String("busy"))})}});
        }
        if (call.path == dev) {
            return fetched({{"TotalPhysicalSize", known("1073741824")}});
        }
        return fetched({{"Used", known("4096")}});
    });
    std::vector<StratisPoolDetails> pools;
    Common::Error result = extensions_->GetConfigurationDetails(pools);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    const auto calls = daemon_->Calls();
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].interface, "org.storage.stratis2.FetchProperties");
        EXPECT_EQ(calls[i].member, "GetProperties");
    }
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].TotalPhysicalSize, "2147483648");
    EXPECT_EQ(pools[0].TotalPhysicalSizeBytes, uint64_t{2147483648});
    EXPECT_EQ(pools[0].TotalPhysicalUsed, "");
    EXPECT_EQ(pools[0].TotalPhysicalUsedBytes, std::nullopt);
    ASSERT_EQ(pools[0].BlockDevs.size(), 1u);
    EXPECT_EQ(pools[0].BlockDevs[0].TotalPhysicalSizeBytes, uint64_t{1073741824});
    ASSERT_EQ(pools[0].Volumes.size(), 1u);
    EXPECT_EQ(pools[0].Volumes[0].UsedBytes, uint64_t{4096});

    daemon_->SetResponder([&](const TestSupport::ReceivedCall& call) {
        if (call.member == "GetManagedObjects") {
            return ScriptedReply::Return({ManagedObjects(
                {{pool, {{Two.pool, Properties({{"Name", V::String("tank")}})}}}})});
        }
        return ScriptedReply::Return({V::String("not a dictionary")});
    });
    pools.assign(1, StratisPoolDetails{});
    pools[0].Name = "kept";
    result = extensions_->GetConfigurationDetails(pools);
    ExpectHead(result, Common::UnexpectedReply, "IterateDBusDict", 140);
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].Name, "kept");
}

}  // namespace
