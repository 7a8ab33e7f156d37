// SPDX-License-Identifier: MIT
// The details query end to end: a client on the private bus, the fake daemon answering
// "GetManagedObjects" with scripted replies, read into the second interface's records.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/StratisClientExtensions.h"
#include "support/BusTest.h"
#include "support/DBusSpy.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"
#include "support/ManagedObjects.h"

namespace {

using namespace std::chrono;
using DuravOd::StratisBlockDevDetails;
using DuravOd::StratisPoolDetails;
using DuravOd::StratisVolumeDetails;
using TestSupport::ExpectHead;
using TestSupport::FakeDaemon;
using TestSupport::ManagedObject;
using TestSupport::ManagedObjects;
using TestSupport::NamedValues;
using TestSupport::Properties;
using TestSupport::ScriptedReply;
using V = TestSupport::Value;

constexpr char PoolIf[] = "org.storage.stratis1.pool";
constexpr char BlockDevIf[] = "org.storage.stratis1.blockdev";
constexpr char FilesystemIf[] = "org.storage.stratis1.filesystem";
const std::string PoolPath = "/org/storage/stratis1/1";

ManagedObject Object(const char* interface, std::string path, NamedValues properties) {
    return {std::move(path), {{interface, Properties(std::move(properties))}}};
}

ManagedObject PoolObject(std::string path, NamedValues properties) {
    return Object(PoolIf, std::move(path), std::move(properties));
}

NamedValues InPool(std::string poolPath, NamedValues properties) {
    properties.emplace_back("Pool", V::ObjectPath(std::move(poolPath)));
    return properties;
}

ScriptedReply Objects(std::vector<ManagedObject> objects) {
    return ScriptedReply::Return({ManagedObjects(std::move(objects))});
}

V Pair(bool known, std::string text) {
    return V::Struct({V::Boolean(known), V::String(std::move(text))});
}

sys_seconds At(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

class ConfigurationDetails : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        std::shared_ptr<DuravOd::StratisClient> client;
        ASSERT_FALSE(DuravOd::StratisClient::Create(client).Failed());
        extensions_ = std::dynamic_pointer_cast<DuravOd::StratisClientExtensions>(client);
        ASSERT_NE(extensions_, nullptr);
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address());
    }

    // The pools of a reply that must be read.
    std::vector<StratisPoolDetails> Read(ScriptedReply reply) {
        daemon_->Queue(std::move(reply));
        std::vector<StratisPoolDetails> pools;
        Common::Error result = extensions_->GetConfigurationDetails(pools);
        EXPECT_FALSE(result.Failed()) << result.Describe();
        return pools;
    }

    std::shared_ptr<DuravOd::StratisClientExtensions> extensions_;
    std::unique_ptr<FakeDaemon> daemon_;
};

TEST_F(ConfigurationDetails, OneCallFillsEveryRecordWithWhatTheFirstRecordsLack) {
    if (TestSupport::DBusSpy::Available()) {
        TestSupport::DBusSpy::Instance().Reset();
    }
    const std::vector<StratisPoolDetails> pools = Read(Objects({
        Object(FilesystemIf, "/org/storage/stratis1/4",
               InPool(PoolPath, {{"Name", V::String("home")},
                                 {"Uuid", V::String("f0")},
                                 {"Devnode", V::String("/stratis/tank/home")},
                                 {"Used", V::String("546308096")},
                                 {"Created", V::String("2019-10-02T15:49:56Z")}})),
        Object(BlockDevIf, "/org/storage/stratis1/2",
               InPool(PoolPath, {{"Devnode", V::String("/dev/vdb")},
                                 {"Uuid", V::String("b0")},
                                 {"Tier", V::UInt16(1)},
                                 {"TotalPhysicalSize", V::String("2097152")},
                                 {"State", V::UInt16(4)},
                                 {"HardwareInfo", V::String("QEMU HARDDISK")},
                                 {"UserInfo", V::String("")},
                                 {"InitializationTime", V::UInt64(1570031396)}})),
        PoolObject(PoolPath, {{"Name", V::String("tank")},
                              {"Uuid", V::String("p0")},
                              {"TotalPhysicalSize", V::String("4194304")},
                              {"TotalPhysicalUsed", V::String("1024")},
                              {"State", V::UInt16(2)},
                              {"ExtendState", V::UInt16(3)},
                              {"SpaceState", V::UInt16(1)}}),
    }));

    ASSERT_EQ(pools.size(), 1u);
    const StratisPoolDetails& pool = pools[0];
    EXPECT_EQ(pool.ObjectPath, PoolPath);
    EXPECT_EQ(pool.Name, "tank");
    EXPECT_EQ(pool.Uuid, "p0");
    EXPECT_EQ(pool.TotalPhysicalSize, "4194304");
    EXPECT_EQ(pool.TotalPhysicalSizeBytes, uint64_t{2147483648});
    EXPECT_EQ(pool.TotalPhysicalUsed, "1024");
    EXPECT_EQ(pool.TotalPhysicalUsedBytes, uint64_t{524288});
    EXPECT_EQ(pool.State, uint16_t{2});
    EXPECT_EQ(pool.ExtendState, uint16_t{3});
    EXPECT_EQ(pool.SpaceState, uint16_t{1});

    ASSERT_EQ(pool.BlockDevs.size(), 1u);
    const StratisBlockDevDetails& dev = pool.BlockDevs[0];
    EXPECT_EQ(dev.ObjectPath, "/org/storage/stratis1/2");
    EXPECT_EQ(dev.Devnode, "/dev/vdb");
    EXPECT_EQ(dev.Uuid, "b0");
    EXPECT_EQ(dev.Tier, 1);
    EXPECT_EQ(dev.TotalPhysicalSizeBytes, uint64_t{1073741824});
    EXPECT_EQ(dev.State, uint16_t{static_cast<uint16_t>(DuravOd::StratisBlockDevState::InUse)});
    EXPECT_EQ(dev.HardwareInfo, std::optional<std::string>("QEMU HARDDISK"));
    EXPECT_EQ(dev.UserInfo, std::optional<std::string>(""));
    EXPECT_EQ(dev.InitializationTime, uint64_t{1570031396});

    ASSERT_EQ(pool.Volumes.size(), 1u);
    const StratisVolumeDetails& volume = pool.Volumes[0];
    EXPECT_EQ(volume.Name, "home");
    EXPECT_EQ(volume.Devnode, "/stratis/tank/home");
    EXPECT_EQ(volume.Used, "546308096");
    EXPECT_EQ(volume.UsedBytes, uint64_t{546308096}) << "filesystem Used is in bytes already";
    EXPECT_EQ(volume.Created, "2019-10-02T15:49:56Z");
    EXPECT_EQ(volume.CreatedTime, At(2019, 10, 2, 15, 49, 56));

    ASSERT_EQ(daemon_->CallCount(), 1u);
    const TestSupport::ReceivedCall call = daemon_->Calls().front();
    EXPECT_EQ(call.path, "/org/storage/stratis1");
    EXPECT_EQ(call.interface, "org.freedesktop.DBus.ObjectManager");
    EXPECT_EQ(call.member, "GetManagedObjects");
    if (TestSupport::DBusSpy::Available()) {
        const auto sent = TestSupport::DBusSpy::Instance().BlockingCalls();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().timeoutMs, -1);
    }
}

TEST_F(ConfigurationDetails, AbsentPropertiesLeaveTheirValuesEmpty) {
    const std::vector<StratisPoolDetails> pools = Read(Objects({
        PoolObject(PoolPath, {{"Name", V::String("tank")}}),
        Object(BlockDevIf, "/org/storage/stratis1/2", InPool(PoolPath, {})),
        Object(FilesystemIf, "/org/storage/stratis1/3", InPool(PoolPath, {})),
    }));
    ASSERT_EQ(pools.size(), 1u);
    const StratisPoolDetails& pool = pools[0];
    EXPECT_FALSE(pool.TotalPhysicalSizeBytes || pool.TotalPhysicalUsedBytes || pool.State ||
                 pool.ExtendState || pool.SpaceState);
    ASSERT_EQ(pool.BlockDevs.size(), 1u);
    const StratisBlockDevDetails& dev = pool.BlockDevs[0];
    EXPECT_FALSE(dev.TotalPhysicalSizeBytes || dev.State || dev.HardwareInfo || dev.UserInfo ||
                 dev.InitializationTime);
    EXPECT_EQ(dev.Tier, 0);
    ASSERT_EQ(pool.Volumes.size(), 1u);
    EXPECT_FALSE(pool.Volumes[0].UsedBytes || pool.Volumes[0].CreatedTime);
    EXPECT_EQ(pool.Volumes[0].Created, "");
}

// The texts stay as the daemon sent them; the numbers are what they say, or empty.
TEST_F(ConfigurationDetails, SizesAndTimesAreReadFromTheTexts) {
    struct Row {
        const char* used;
        std::optional<uint64_t> usedBytes;
        const char* created;
        std::optional<sys_seconds> createdTime;
    };
    const Row rows[] = {
        {"0", 0, "1970-01-01T00:00:00Z", sys_seconds{}},
        {"18446744073709551615", UINT64_MAX, "2019-10-02t15:49:56z", At(2019, 10, 2, 15, 49, 56)},
        {"18446744073709551616", std::nullopt, "2019-10-02T17:49:56+02:00",
         At(2019, 10, 2, 15, 49, 56)},
        {"007", 7, "2019-10-02T15:49:56.75-01:30", At(2019, 10, 2, 17, 19, 56)},
        {"", std::nullopt, "2024-02-29T23:59:59Z", At(2024, 2, 29, 23, 59, 59)},
        {" 7", std::nullopt, "2023-02-29T00:00:00Z", std::nullopt},
        {"7 ", std::nullopt, "2019-10-02T24:00:00Z", std::nullopt},
        {"-7", std::nullopt, "2019-10-02T15:49:56", std::nullopt},
        {"+7", std::nullopt, "2019-10-02 15:49", std::nullopt},
        {"1e3", std::nullopt, "2019-10-02T15:49:56.Z", std::nullopt},
        {"12 KiB", std::nullopt, "1570031396", std::nullopt},
        {"0x10", std::nullopt, "", std::nullopt},
    };
    std::vector<ManagedObject> objects = {PoolObject(PoolPath, {})};
    for (size_t i = 0; i < std::size(rows); ++i) {
        objects.push_back(Object(FilesystemIf, "/fs/" + std::to_string(i),
                                 InPool(PoolPath, {{"Used", V::String(rows[i].used)},
                                                   {"Created", V::String(rows[i].created)}})));
    }
    const std::vector<StratisPoolDetails> pools = Read(Objects(std::move(objects)));
    ASSERT_EQ(pools.size(), 1u);
    ASSERT_EQ(pools[0].Volumes.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const StratisVolumeDetails& volume = pools[0].Volumes[i];
        SCOPED_TRACE(std::string(rows[i].used) + " / " + rows[i].created);
        EXPECT_EQ(volume.Used, rows[i].used);
        EXPECT_EQ(volume.UsedBytes, rows[i].usedBytes);
        EXPECT_EQ(volume.Created, rows[i].created);
        EXPECT_EQ(volume.CreatedTime, rows[i].createdTime);
    }
}

TEST_F(ConfigurationDetails, PoolAndBlockDeviceSizesCountSectorsOnTheOneXApi) {
    const std::vector<StratisPoolDetails> pools = Read(Objects({
        PoolObject(PoolPath, {{"TotalPhysicalSize", V::String("36028797018963967")},
                              {"TotalPhysicalUsed", V::String("36028797018963968")}}),
        Object(BlockDevIf, "/bd", InPool(PoolPath, {{"TotalPhysicalSize", V::String("1")}})),
    }));
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].TotalPhysicalSizeBytes, uint64_t{36028797018963967} * 512);
    EXPECT_EQ(pools[0].TotalPhysicalUsedBytes, std::nullopt) << "more bytes than 64 bits hold";
    ASSERT_EQ(pools[0].BlockDevs.size(), 1u);
    EXPECT_EQ(pools[0].BlockDevs[0].TotalPhysicalSizeBytes, uint64_t{512});
}

// The (known, text) pairs 3.x sends are read wherever they come: (false, ...) is unknown.
TEST_F(ConfigurationDetails, OptionPairsGiveTheTextOrNothing) {
    const std::vector<StratisPoolDetails> pools = Read(Objects({
        PoolObject(PoolPath, {{"TotalPhysicalSize", V::String("2048")},
                              {"TotalPhysicalUsed", Pair(false, "12")}}),
        Object(BlockDevIf, "/bd",
               InPool(PoolPath, {{"HardwareInfo", Pair(false, "ignored")},
                                 {"UserInfo", Pair(true, "rack 4")},
                                 {"TotalPhysicalSize", Pair(true, "4096")}})),
        Object(FilesystemIf, "/fs", InPool(PoolPath, {{"Used", Pair(true, "1536")}})),
    }));
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].TotalPhysicalUsed, "");
    EXPECT_EQ(pools[0].TotalPhysicalUsedBytes, std::nullopt);
    ASSERT_EQ(pools[0].BlockDevs.size(), 1u);
    EXPECT_EQ(pools[0].BlockDevs[0].HardwareInfo, std::nullopt);
    EXPECT_EQ(pools[0].BlockDevs[0].UserInfo, std::optional<std::string>("rack 4"));
    EXPECT_EQ(pools[0].BlockDevs[0].TotalPhysicalSize, "4096");
    ASSERT_EQ(pools[0].Volumes.size(), 1u);
    EXPECT_EQ(pools[0].Volumes[0].Used, "1536");
    EXPECT_EQ(pools[0].Volumes[0].UsedBytes, uint64_t{1536});
}

TEST_F(ConfigurationDetails, SortsPoolsAndKeepsPlaceholdersAsTheFirstQueryDoes) {
    const std::vector<StratisPoolDetails> pools = Read(Objects({
        PoolObject("/org/storage/stratis1/9", {{"Name", V::String("b")}}),
        Object(FilesystemIf, "/fs", InPool("/org/storage/stratis1/5", {{"Name", V::String("x")}})),
        PoolObject("/org/storage/stratis1/10", {{"Name", V::String("a")}}),
        {"/org/storage/stratis1", {{"org.storage.stratis1.Manager", Properties({})}}},
    }));
    ASSERT_EQ(pools.size(), 3u);
    EXPECT_EQ(pools[0].ObjectPath, "/org/storage/stratis1/10");
    EXPECT_EQ(pools[1].ObjectPath, "") << "a placeholder for the filesystem's pool";
    ASSERT_EQ(pools[1].Volumes.size(), 1u);
    EXPECT_EQ(pools[1].Volumes[0].Name, "x");
    EXPECT_EQ(pools[2].ObjectPath, "/org/storage/stratis1/9");
}

// Every failure leaves the caller's list as it was.
TEST_F(ConfigurationDetails, ReplyProblemsFailTheWholeQuery) {
    struct Row {
        const char* name;
        ScriptedReply reply;
        uint32_t code;
        const char* function;
        uint32_t line;
    };
    auto pool = [](NamedValues properties) { return Objects({PoolObject(PoolPath, properties)}); };
    auto dev = [](NamedValues properties) {
        return Objects({Object(BlockDevIf, "/bd", InPool(PoolPath, std::move(properties)))});
    };
    const Row rows[] = {
        {"error reply", ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "no"),
         Common::DBusFailure, "GetConfigurationDetails", 1611},
        {"reply without arguments", ScriptedReply::Return({}), Common::UnexpectedReply,
         "GetConfigurationDetails", 1612},
        {"reply not a dictionary", ScriptedReply::Return({V::String("x")}), Common::UnexpectedReply,
         "IterateDBusDict", 140},
        {"pool State of another type", pool({{"State", V::UInt32(2)}}), Common::UnexpectedReply,
         "ExtractFromDBusValue", 87},
        {"pool SpaceState a string", pool({{"SpaceState", V::String("Good")}}),
         Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"size a number", pool({{"TotalPhysicalSize", V::UInt64(4096)}}), Common::UnexpectedReply,
         "ExtractFromDBusValue", 87},
        {"size pair of the wrong shape", pool({{"TotalPhysicalUsed", V::Struct({V::String("x")})}}),
         Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"size pair without its text", pool({{"TotalPhysicalUsed", V::Struct({V::Boolean(true)})}}),
         Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"block device InitializationTime a string", dev({{"InitializationTime", V::String("1")}}),
         Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"block device State of another type", dev({{"State", V::Byte(4)}}),
         Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"filesystem Created a number",
         Objects({Object(FilesystemIf, "/fs", InPool(PoolPath, {{"Created", V::UInt64(1)}}))}),
         Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"block device without Pool", Objects({Object(BlockDevIf, "/bd", {})}),
         Common::UnexpectedReply, "AddBlockDev", 216},
        {"filesystem without Pool", Objects({Object(FilesystemIf, "/fs", {})}),
         Common::UnexpectedReply, "AddVolume", 246},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        daemon_->Queue(row.reply);
        std::vector<StratisPoolDetails> pools(1);
        pools[0].Name = "kept";
        Common::Error result = extensions_->GetConfigurationDetails(pools);
        ExpectHead(result, row.code, row.function, row.line);
        ASSERT_EQ(pools.size(), 1u);
        EXPECT_EQ(pools[0].Name, "kept");
    }
}

}  // namespace
