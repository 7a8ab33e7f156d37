// SPDX-License-Identifier: MIT
// The configuration query end to end: a client on the private bus, the fake daemon answering
// "GetManagedObjects" with scripted replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "support/BusTest.h"
#include "support/DBusSpy.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"
#include "support/ManagedObjects.h"
#include "support/PoolListText.h"

// Expected records name only the fields a case sets; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using DuravOd::StratisBlockDev;
using DuravOd::StratisPool;
using DuravOd::StratisVolume;
using TestSupport::FakeDaemon;
using TestSupport::ManagedObject;
using TestSupport::ManagedObjects;
using TestSupport::Properties;
using TestSupport::ScriptedReply;
using TestSupport::Value;

constexpr char PoolIf[] = "org.storage.stratis1.pool";
constexpr char BlockDevIf[] = "org.storage.stratis1.blockdev";
constexpr char FilesystemIf[] = "org.storage.stratis1.filesystem";

ManagedObject PoolObject(std::string path, std::string name) {
    return {std::move(path), {{PoolIf, Properties({{"Name", Value::String(std::move(name))}})}}};
}

ManagedObject Member(const char* interface, std::string path, TestSupport::NamedValues properties) {
    return {std::move(path), {{interface, Properties(std::move(properties))}}};
}

using TestSupport::DescribePools;

std::vector<StratisPool> PreviousList() {
    return {StratisPool{.ObjectPath = "/previous",
                        .Name = "kept",
                        .Volumes = {StratisVolume{.ObjectPath = "/previous/fs"}}}};
}

using TestSupport::ExpectHead;

class GetConfiguration : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
    }

    Common::Error Query(std::vector<StratisPool>& pools) {
        return client_->GetConfiguration(pools);
    }

    std::shared_ptr<DuravOd::StratisClient> client_;
};

TEST_F(GetConfiguration, OneGetManagedObjectsCallFillsTheSortedList) {
    if (TestSupport::DBusSpy::Available()) {
        TestSupport::DBusSpy::Instance().Reset();
    }
    FakeDaemon daemon(Bus().Address());
    daemon.Queue(ScriptedReply::Return({ManagedObjects({
        {"/org/storage/stratis1", {{"org.storage.stratis1.Manager", Properties({})}}},
        Member(FilesystemIf, "/fs/1",
               {{"Name", Value::String("home")},
                {"Uuid", Value::String("f1")},
                {"Devnode", Value::String("/dev/stratis/p/home")},
                {"Used", Value::String("546308096")},
                {"Pool", Value::ObjectPath("/p/2")}}),
        {"/p/2",
         {{PoolIf, Properties({{"Name", Value::String("two")},
                               {"Uuid", Value::String("u2")},
                               {"TotalPhysicalSize", Value::String("107374182400")},
                               {"TotalPhysicalUsed", Value::String("5368709120")}})}}},
        Member(BlockDevIf, "/dev/1",
               {{"Pool", Value::ObjectPath("/p/2")},
                {"Devnode", Value::String("/dev/vdb")},
                {"Uuid", Value::String("d1")},
                {"TotalPhysicalSize", Value::String("10737418240")},
                {"Tier", Value::UInt16(1)}}),
        Member(BlockDevIf, "/dev/2", {{"Pool", Value::ObjectPath("/p/ghost")}}),
        PoolObject("/p/1", "one"),
    })}));
    std::vector<StratisPool> pools = PreviousList();
    Common::Error result = Query(pools);
    ASSERT_FALSE(result.Failed()) << result.Describe();

    std::vector<StratisPool> expected{
        StratisPool{.ObjectPath = "/p/1", .Name = "one"},
        StratisPool{.ObjectPath = "/p/2",
                    .Uuid = "u2",
                    .Name = "two",
                    .TotalPhysicalSize = "107374182400",
                    .TotalPhysicalUsed = "5368709120",
                    .BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1",
                                                  .Uuid = "d1",
                                                  .Devnode = "/dev/vdb",
                                                  .TotalPhysicalSize = "10737418240",
                                                  .Tier = 1}},
                    .Volumes = {StratisVolume{.ObjectPath = "/fs/1",
                                              .Uuid = "f1",
                                              .Name = "home",
                                              .Devnode = "/dev/stratis/p/home",
                                              .Used = "546308096"}}},
        StratisPool{.BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/2"}}},
    };
    EXPECT_EQ(DescribePools(pools), DescribePools(expected));

    ASSERT_EQ(daemon.CallCount(), 1u);
    const auto call = daemon.Calls().front();
    EXPECT_EQ(call.destination, "org.storage.stratis1");
    EXPECT_EQ(call.path, "/org/storage/stratis1");
    EXPECT_EQ(call.interface, "org.freedesktop.DBus.ObjectManager");
    EXPECT_EQ(call.member, "GetManagedObjects");
    EXPECT_EQ(call.signature, "");
    if (TestSupport::DBusSpy::Available()) {
        auto sent = TestSupport::DBusSpy::Instance().BlockingCalls();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().member, "GetManagedObjects");
        EXPECT_EQ(sent.front().timeoutMs, -1);
    }
}

// Each problem of a reply comes back as raised, and the caller's list stays as it was.
TEST_F(GetConfiguration, ABrokenReplyLeavesTheListUntouched) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        uint32_t code;
        const char* function;
        uint32_t line;
    };
    auto integerKeys = Value::Dict(
        "i", "a{sa{sv}}",
        {{Value::Int32(1),
          Value::Dict("s", "a{sv}",
                      {{Value::String(PoolIf), Properties({{"Name", Value::String("x")}})}})}});
    auto plainStrings = ManagedObjects(
        {{"/p/1",
          {{PoolIf, Value::Dict("s", "s", {{Value::String("Name"), Value::String("x")}})}}}});
    const Case cases[] = {
        {"a Tier holding a uint32",
         ScriptedReply::Return({ManagedObjects(
             {Member(BlockDevIf, "/dev/1",
                     {{"Tier", Value::UInt32(1)}, {"Pool", Value::ObjectPath("/p/1")}})})}),
         Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"plain strings in place of variants", ScriptedReply::Return({plainStrings}),
         Common::UnexpectedReply, "ExtractFromDBusVariant", 107},
        {"a block device without Pool",
         ScriptedReply::Return(
             {ManagedObjects({Member(BlockDevIf, "/dev/1", {{"Tier", Value::UInt16(0)}})})}),
         Common::UnexpectedReply, "AddBlockDev", 216},
        {"a filesystem without Pool beside sound objects",
         ScriptedReply::Return(
             {ManagedObjects({PoolObject("/p/1", "one"), Member(FilesystemIf, "/fs/1", {})})}),
         Common::UnexpectedReply, "AddVolume", 246},
        {"an argument that is not a dictionary",
         ScriptedReply::Return({Value::String("a{oa{sa{sv}}}")}), Common::UnexpectedReply,
         "IterateDBusDict", 140},
        {"a dictionary with integer keys", ScriptedReply::Return({integerKeys}),
         Common::UnexpectedReply, "IterateDBusDict", 140},
        {"no arguments", ScriptedReply::Return(), Common::UnexpectedReply, "GetConfiguration", 393},
        {"an error reply",
         ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "not allowed"),
         Common::DBusFailure, "GetConfiguration", 389},
    };
    FakeDaemon daemon(Bus().Address());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.Queue(c.reply);
        std::vector<StratisPool> pools = PreviousList();
        ExpectHead(Query(pools), c.code, c.function, c.line);
        EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));
    }
    EXPECT_TRUE(daemon.ScriptProblems().empty());
}

TEST_F(GetConfiguration, AnEmptyDictionaryEmptiesTheListAndRepeatedCallsDoNotAccumulate) {
    FakeDaemon daemon(Bus().Address());
    auto reply = ScriptedReply::Return(
        {ManagedObjects({PoolObject("/p/1", "one"),
                         Member(FilesystemIf, "/fs/1", {{"Pool", Value::ObjectPath("/p/1")}})})});
    daemon.Queue(reply);
    daemon.Queue(reply);
    daemon.Queue(ScriptedReply::Return({ManagedObjects({})}));

    std::vector<StratisPool> pools = PreviousList();
    ASSERT_FALSE(Query(pools).Failed());
    std::string first = DescribePools(pools);
    ASSERT_FALSE(Query(pools).Failed());
    EXPECT_EQ(DescribePools(pools), first);
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools.front().Volumes.size(), 1u);

    ASSERT_FALSE(Query(pools).Failed());
    EXPECT_TRUE(pools.empty());
}

TEST_F(GetConfiguration, DaemonAbsentIsABusErrorAt389) {
    std::vector<StratisPool> pools = PreviousList();
    Common::Error result = Query(pools);
    ExpectHead(result, Common::DBusFailure, "GetConfiguration", 389);
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));
}

TEST_F(GetConfiguration, ALargeConfigurationArrivesWhole) {
    constexpr int PoolCount = 100;
    constexpr int VolumesPerPool = 100;
    std::vector<ManagedObject> objects;
    for (int pool = 0; pool < PoolCount; ++pool) {
        std::string poolPath = "/org/storage/stratis1/pool" + std::to_string(pool);
        for (int volume = 0; volume < VolumesPerPool; ++volume) {
            objects.push_back(Member(FilesystemIf, poolPath + "/fs" + std::to_string(volume),
                                     {{"Name", Value::String("fs" + std::to_string(volume))},
                                      {"Pool", Value::ObjectPath(poolPath)}}));
        }
        objects.push_back(
            Member(BlockDevIf, poolPath + "/dev", {{"Pool", Value::ObjectPath(poolPath)}}));
        objects.push_back(PoolObject(poolPath, "pool" + std::to_string(pool)));
    }
    ASSERT_GE(objects.size(), 10000u);
    FakeDaemon daemon(Bus().Address());
    daemon.Queue(ScriptedReply::Return({ManagedObjects(std::move(objects))}));

    std::vector<StratisPool> pools;
    Common::Error result = Query(pools);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    ASSERT_EQ(pools.size(), static_cast<size_t>(PoolCount));
    for (size_t i = 0; i < pools.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(pools[i - 1].ObjectPath, pools[i].ObjectPath);
        }
        EXPECT_EQ(pools[i].Name,
                  "pool" + pools[i].ObjectPath.substr(pools[i].ObjectPath.rfind("pool") + 4));
        ASSERT_EQ(pools[i].Volumes.size(), static_cast<size_t>(VolumesPerPool));
        EXPECT_EQ(pools[i].Volumes.back().Name, "fs99");
        EXPECT_EQ(pools[i].BlockDevs.size(), 1u);
    }
}

}  // namespace
