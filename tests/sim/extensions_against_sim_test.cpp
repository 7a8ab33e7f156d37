// SPDX-License-Identifier: MIT
// The second interface against the simulator: each operation sent to a fresh poolbridge-sim
// on the private bus, and what the host reads back through both interfaces. The fake daemon
// tests pin down every reply shape; these show that the library and the simulator agree on
// the calls, their answers, the "nothing to do" cases and the records of the details query.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimulatorClientTest.h"
#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/StratisClientExtensions.h"
#include "support/BusTest.h"

namespace {

using namespace std::chrono_literals;
using DuravOd::StratisBlockDevDetails;
using DuravOd::StratisPoolDetails;
using DuravOd::StratisVolumeDetails;

// One daemon generation the simulator serves.
struct Generation {
    int major;
    std::string busName;
    std::string objectPrefix;
};

const std::vector<Generation> Generations = {
    {1, "org.storage.stratis1", "/org/storage/stratis1/"},
    {2, "org.storage.stratis2", "/org/storage/stratis2/"},
    {3, "org.storage.stratis3", "/org/storage/stratis3/"},
};

const StratisPoolDetails* FindPool(const std::vector<StratisPoolDetails>& pools,
                                   const std::string& name) {
    return SimTest::FirstWhere(pools,
                               [&](const StratisPoolDetails& pool) { return pool.Name == name; });
}

const StratisVolumeDetails* FindVolume(const StratisPoolDetails& pool, const std::string& name) {
    return SimTest::FirstWhere(pool.Volumes,
                               [&](const StratisVolumeDetails& v) { return v.Name == name; });
}

std::vector<std::string> Devnodes(const StratisPoolDetails& pool, uint16_t tier) {
    std::vector<std::string> devnodes;
    for (const StratisBlockDevDetails& dev : pool.BlockDevs) {
        if (dev.Tier == tier) {
            devnodes.push_back(dev.Devnode);
        }
    }
    std::sort(devnodes.begin(), devnodes.end());
    return devnodes;
}

// The daemon's refusal: the operation's StratisRequestFailed over its return code.
void ExpectRefused(const Common::Error& result, const char* function, uint64_t retCode) {
    ASSERT_TRUE(result.Failed());
    EXPECT_EQ(result.Head()->code, Common::StratisRequestFailed) << result.Describe();
    EXPECT_STREQ(result.Head()->location.function, function);
    const Common::ErrorInfo* cause = result.Head()->cause;
    ASSERT_NE(cause, nullptr) << result.Describe();
    EXPECT_EQ(cause->code, Common::StratisReturnCode) << result.Describe();
    EXPECT_EQ(Common::ErrorIntField(cause, "RetCode"), retCode) << result.Describe();
}

class ExtensionsAgainstSimulator : public SimTest::SimulatorClientTest,
                                   public ::testing::WithParamInterface<Generation> {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        std::vector<std::string> argv = {POOLBRIDGE_SIM_PROGRAM, "--address", Bus().Address()};
        if (GetParam().major != 1) {
            argv.insert(argv.end(), {"--api", std::to_string(GetParam().major)});
        }
        StartSimulatorAndClient(argv);
        if (HasFatalFailure()) {
            return;
        }
        extensions_ = std::dynamic_pointer_cast<DuravOd::StratisClientExtensions>(client_);
        ASSERT_NE(extensions_, nullptr);
    }

    void TearDown() override {
        extensions_.reset();
        SimulatorClientTest::TearDown();
    }

    std::vector<StratisPoolDetails> Details() {
        std::vector<StratisPoolDetails> pools;
        Common::Error result = extensions_->GetConfigurationDetails(pools);
        EXPECT_FALSE(result.Failed()) << result.Describe();
        return pools;
    }

    std::shared_ptr<DuravOd::StratisClientExtensions> extensions_;
};

TEST_P(ExtensionsAgainstSimulator, DaemonApiNamesTheGeneration) {
    std::string api;
    Common::Error result = extensions_->GetDaemonApi(api);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_EQ(api, GetParam().busName);
}

TEST_P(ExtensionsAgainstSimulator, AddedDevicesAreTheOnesTheDaemonAdded) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk1"});
    NewPool("other", {"/dev/sim/disk9"});

    std::vector<std::string> added;
    Common::Error result =
        extensions_->AddDataDevices(tank, {"/dev/sim/disk2", "/dev/sim/disk3"}, added);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_EQ(added.size(), 2u);

    std::vector<std::string> again;
    result = extensions_->AddDataDevices(tank, {"/dev/sim/disk2", "/dev/sim/disk4"}, again);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    ASSERT_EQ(again.size(), 1u) << "a device already in the pool is skipped";

    std::vector<std::string> cache;
    result = extensions_->AddCacheDevices(tank, {"/dev/sim/ssd1"}, cache);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    ASSERT_EQ(cache.size(), 1u);
    std::vector<std::string> cacheAgain = {"kept"};
    result = extensions_->AddCacheDevices(tank, {"/dev/sim/ssd1"}, cacheAgain);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_TRUE(cacheAgain.empty()) << "nothing new was added";

    std::vector<std::string> refused = {"kept"};
    ExpectRefused(extensions_->AddDataDevices(tank, {"/dev/sim/disk9"}, refused), "AddDataDevices",
                  1);
    EXPECT_EQ(refused, std::vector<std::string>{"kept"});

    const std::vector<StratisPoolDetails> pools = Details();
    const StratisPoolDetails* pool = FindPool(pools, "tank");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Devnodes(*pool, 0), (std::vector<std::string>{"/dev/sim/disk1", "/dev/sim/disk2",
                                                            "/dev/sim/disk3", "/dev/sim/disk4"}));
    EXPECT_EQ(Devnodes(*pool, 1), std::vector<std::string>{"/dev/sim/ssd1"});
    std::vector<std::string> listed;
    for (const StratisBlockDevDetails& dev : pool->BlockDevs) {
        listed.push_back(dev.ObjectPath);
    }
    for (const std::string& path : {added[0], added[1], again[0], cache[0]}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), path), listed.end())
            << path << " is not a block device of the pool";
    }
}

TEST_P(ExtensionsAgainstSimulator, SnapshotIsANewFilesystemOfThePool) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk1"});
    const std::string home = NewFilesystem(tank, "home");

    std::string snapshot;
    Common::Error result = extensions_->SnapshotFilesystem(tank, home, "home-snap", snapshot);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_TRUE(snapshot.starts_with(GetParam().objectPrefix)) << snapshot;
    EXPECT_NE(snapshot, home);

    std::string kept = "kept";
    ExpectRefused(extensions_->SnapshotFilesystem(tank, home, "home-snap", kept),
                  "SnapshotFilesystem", 2);
    EXPECT_EQ(kept, "kept");

    const std::vector<StratisPoolDetails> pools = Details();
    ASSERT_EQ(pools.size(), 1u);
    const StratisVolumeDetails* copy = FindVolume(pools[0], "home-snap");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ObjectPath, snapshot);
    EXPECT_NE(FindVolume(pools[0], "home"), nullptr);
}

TEST_P(ExtensionsAgainstSimulator, RenamesSayWhetherTheNameChanged) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk1"});
    NewPool("vault", {"/dev/sim/disk2"});
    const std::string home = NewFilesystem(tank, "home");
    NewFilesystem(tank, "docs");

    bool changed = false;
    Common::Error result = extensions_->RenamePool(tank, "store", changed);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_TRUE(changed);
    result = extensions_->RenamePool(tank, "store", changed);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_FALSE(changed) << "the pool had that name already";
    changed = true;
    ExpectRefused(extensions_->RenamePool(tank, "vault", changed), "RenamePool",
                  GetParam().major == 3 ? 1 : 2);
    EXPECT_TRUE(changed) << "written on failure";

    changed = false;
    result = extensions_->RenameFilesystem(home, "house", changed);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_TRUE(changed);
    result = extensions_->RenameFilesystem(home, "house", changed);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_FALSE(changed);
    ExpectRefused(extensions_->RenameFilesystem(home, "docs", changed), "RenameFilesystem",
                  GetParam().major == 3 ? 1 : 2);

    const std::vector<StratisPoolDetails> pools = Details();
    const StratisPoolDetails* store = FindPool(pools, "store");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->ObjectPath, tank);
    const StratisVolumeDetails* house = FindVolume(*store, "house");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->ObjectPath, home);
    EXPECT_TRUE(house->Devnode.ends_with("/store/house")) << house->Devnode;
}

TEST_P(ExtensionsAgainstSimulator, DestroyingSeveralFilesystemsListsTheirUuids) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk1"});
    const std::string home = NewFilesystem(tank, "home");
    const std::string docs = NewFilesystem(tank, "docs");
    const std::string keep = NewFilesystem(tank, "keep");
    std::vector<StratisPoolDetails> pools = Details();
    ASSERT_EQ(pools.size(), 1u);
    std::vector<std::string> expected;
    for (const char* name : {"home", "docs"}) {
        const StratisVolumeDetails* volume = FindVolume(pools[0], name);
        ASSERT_NE(volume, nullptr);
        expected.push_back(volume->Uuid);
    }
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> destroyed;
    Common::Error result = extensions_->DestroyFilesystems(
        tank, {home, docs, GetParam().objectPrefix + "999"}, destroyed);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, expected) << "the unknown path is skipped";

    pools = Details();
    ASSERT_EQ(pools.size(), 1u);
    ASSERT_EQ(pools[0].Volumes.size(), 1u);
    EXPECT_EQ(pools[0].Volumes[0].ObjectPath, keep);

    std::vector<std::string> none = {"kept"};
    result = extensions_->DestroyFilesystems(tank, {home}, none);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    EXPECT_TRUE(none.empty()) << "nothing was destroyed";
}

// The details query agrees with the first query and adds what the first records lack.
TEST_P(ExtensionsAgainstSimulator, DetailsAddToWhatTheFirstQueryReads) {
    const auto before = std::chrono::system_clock::now() - 5s;
    const std::string tank = NewPool("tank", {"/dev/sim/disk1", "/dev/sim/disk2"});
    NewFilesystem(tank, "home");
    const auto after = std::chrono::system_clock::now() + 5s;

    std::vector<DuravOd::StratisPool> first;
    ASSERT_FALSE(client_->GetConfiguration(first).Failed());
    const std::vector<StratisPoolDetails> pools = Details();
    ASSERT_EQ(pools.size(), 1u);
    ASSERT_EQ(first.size(), 1u);
    const StratisPoolDetails& pool = pools[0];
    EXPECT_EQ(pool.ObjectPath, first[0].ObjectPath);
    EXPECT_EQ(pool.Uuid, first[0].Uuid);
    EXPECT_EQ(pool.TotalPhysicalSizeBytes, uint64_t{2} << 30);
    ASSERT_TRUE(pool.TotalPhysicalUsedBytes.has_value());
    EXPECT_LT(*pool.TotalPhysicalUsedBytes, *pool.TotalPhysicalSizeBytes);
    if (GetParam().major == 1) {
        EXPECT_EQ(pool.TotalPhysicalSize, first[0].TotalPhysicalSize);
        EXPECT_EQ(pool.State, uint16_t{2}) << "Running";
        EXPECT_TRUE(pool.ExtendState.has_value());
        EXPECT_TRUE(pool.SpaceState.has_value());
    }

    ASSERT_EQ(pool.BlockDevs.size(), 2u);
    for (const StratisBlockDevDetails& dev : pool.BlockDevs) {
        SCOPED_TRACE(dev.Devnode);
        EXPECT_EQ(dev.TotalPhysicalSizeBytes, uint64_t{1} << 30);
        ASSERT_TRUE(dev.InitializationTime.has_value());
        const auto initialized = std::chrono::system_clock::time_point(
            std::chrono::seconds(static_cast<int64_t>(*dev.InitializationTime)));
        EXPECT_TRUE(initialized >= before && initialized <= after);
        if (GetParam().major == 1) {
            EXPECT_TRUE(dev.State.has_value());
        }
    }

    ASSERT_EQ(pool.Volumes.size(), 1u);
    const StratisVolumeDetails& home = pool.Volumes[0];
    ASSERT_TRUE(home.CreatedTime.has_value()) << home.Created;
    EXPECT_TRUE(*home.CreatedTime >= before && *home.CreatedTime <= after) << home.Created;
    ASSERT_TRUE(home.UsedBytes.has_value()) << home.Used;
    EXPECT_EQ(home.Used, first[0].Volumes[0].Used);
}

INSTANTIATE_TEST_SUITE_P(Api, ExtensionsAgainstSimulator, ::testing::ValuesIn(Generations),
                         [](const ::testing::TestParamInfo<Generation>& info) {
                             return "v" + std::to_string(info.param.major);
                         });

}  // namespace
