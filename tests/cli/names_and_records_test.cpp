// SPDX-License-Identifier: MIT
// Name resolution, listing order and the JSON records built from a configuration.
#include <gtest/gtest.h>

#include <vector>

#include "Failure.h"
#include "GuidFormat.h"
#include "JsonSchema.h"
#include "Listing.h"
#include "NameResolution.h"
#include "poolbridge/StratisClient.h"

namespace PoolbridgeCli {
namespace {

using StratisBlockDev = DuravOd::StratisBlockDevDetails;
using StratisPool = DuravOd::StratisPoolDetails;
using StratisVolume = DuravOd::StratisVolumeDetails;

// Sizes as a 1.x daemon reports them (sectors) and as the library counts them (bytes).
StratisPool MakePool(const std::string& path, const std::string& name) {
    StratisPool pool;
    pool.ObjectPath = path;
    pool.Name = name;
    pool.Uuid = "u-" + name;
    pool.TotalPhysicalSize = "4194304";
    pool.TotalPhysicalSizeBytes = 4194304ull * 512;
    pool.TotalPhysicalUsed = "2048";
    pool.TotalPhysicalUsedBytes = 2048u * 512;
    return pool;
}

StratisVolume Volume(const std::string& path, const std::string& name) {
    StratisVolume volume;
    volume.ObjectPath = path;
    volume.Uuid = "v-" + name;
    volume.Name = name;
    volume.Devnode = "/stratis/x/" + name;
    volume.Used = "10485760";
    volume.UsedBytes = 10485760;
    return volume;
}

StratisBlockDev MakeBlockdev(const std::string& path, const std::string& devnode, uint16_t tier) {
    StratisBlockDev blockdev;
    blockdev.ObjectPath = path;
    blockdev.Uuid = "b-" + devnode;
    blockdev.Devnode = devnode;
    blockdev.TotalPhysicalSize = "2097152";
    blockdev.TotalPhysicalSizeBytes = 1073741824;
    blockdev.Tier = tier;
    return blockdev;
}

// Two pools out of name order, and a placeholder pool that only a filesystem names.
class Configuration : public ::testing::Test {
  protected:
    void SetUp() override {
        StratisPool beta = MakePool("/org/storage/stratis1/1", "beta");
        beta.BlockDevs = {MakeBlockdev("/org/storage/stratis1/3", "/dev/b", 1),
                          MakeBlockdev("/org/storage/stratis1/2", "/dev/c", 0),
                          MakeBlockdev("/org/storage/stratis1/4", "/dev/a", 0)};
        beta.Volumes = {Volume("/org/storage/stratis1/6", "web"),
                        Volume("/org/storage/stratis1/5", "db")};
        StratisPool alpha = MakePool("/org/storage/stratis1/7", "alpha");
        StratisPool placeholder;
        placeholder.Volumes = {Volume("/org/storage/stratis1/9", "orphan")};
        pools = {placeholder, beta, alpha};
    }

    std::vector<StratisPool> pools;
};

TEST_F(Configuration, FindsPoolsAndFilesystemsByName) {
    EXPECT_EQ(FindPool(pools, "alpha").ObjectPath, "/org/storage/stratis1/7");
    const StratisPool& beta = FindPool(pools, "beta");
    EXPECT_EQ(FindFilesystem(beta, "db").ObjectPath, "/org/storage/stratis1/5");
}

TEST_F(Configuration, UnknownNamesAreNotFound) {
    auto kindOf = [](auto lookup) {
        try {
            lookup();
        } catch (const Failure& failure) {
            return failure.kind;
        }
        return FailureKind::Usage;
    };
    EXPECT_EQ(kindOf([&] { FindPool(pools, "gamma"); }), FailureKind::UnknownPool);
    // The placeholder's empty name is not a name a person can give.
    EXPECT_EQ(kindOf([&] { FindPool(pools, ""); }), FailureKind::UnknownPool);
    EXPECT_EQ(kindOf([&] { FindFilesystem(FindPool(pools, "beta"), "web2"); }),
              FailureKind::UnknownFilesystem);
    EXPECT_EQ(ExitCodeOf(FailureKind::UnknownPool), ExitCode::NotFound);
    EXPECT_EQ(ExitCodeOf(FailureKind::UnknownFilesystem), ExitCode::NotFound);

    pools.push_back(MakePool("/org/storage/stratis1/8", "alpha"));
    EXPECT_EQ(kindOf([&] { FindPool(pools, "alpha"); }), FailureKind::AmbiguousName);
}

TEST_F(Configuration, ListsInNameOrder) {
    std::vector<const StratisPool*> ordered = PoolsInOrder(pools);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(PoolLabel(*ordered[0]), "(missing)");
    EXPECT_EQ(ordered[1]->Name, "alpha");
    EXPECT_EQ(ordered[2]->Name, "beta");

    std::vector<FilesystemEntry> filesystems = FilesystemsInOrder(ordered);
    ASSERT_EQ(filesystems.size(), 3u);
    EXPECT_EQ(filesystems[0].filesystem->Name, "orphan");
    EXPECT_EQ(filesystems[1].filesystem->Name, "db");
    EXPECT_EQ(filesystems[2].filesystem->Name, "web");

    std::vector<BlockdevEntry> blockdevs = BlockdevsInOrder(ordered);
    ASSERT_EQ(blockdevs.size(), 3u);
    EXPECT_EQ(blockdevs[0].blockdev->Devnode, "/dev/a");
    EXPECT_EQ(blockdevs[1].blockdev->Devnode, "/dev/c");
    EXPECT_EQ(blockdevs[2].blockdev->Devnode, "/dev/b");  // cache after data
}

TEST_F(Configuration, JsonRecordsCarryBytes) {
    const StratisPool& beta = FindPool(pools, "beta");
    nlohmann::ordered_json pool = PoolJson(beta);
    EXPECT_EQ(pool["name"], "beta");
    EXPECT_EQ(pool["total_bytes"], 4194304ull * 512);
    EXPECT_EQ(pool["used_bytes"], 2048u * 512);
    EXPECT_EQ(pool["free_bytes"], (4194304ull - 2048) * 512);
    EXPECT_EQ(pool["placeholder"], false);
    EXPECT_EQ(pool["blockdev_count"], 3);
    EXPECT_EQ(pool["filesystem_count"], 2);

    nlohmann::ordered_json filesystem = FilesystemJson(beta, beta.Volumes[0]);
    EXPECT_EQ(filesystem["pool"], "beta");
    EXPECT_EQ(filesystem["used_bytes"], 10485760);

    nlohmann::ordered_json cache = BlockdevJson(beta, beta.BlockDevs[0]);
    EXPECT_EQ(cache["tier"], "cache");
    EXPECT_EQ(cache["tier_code"], 1);
    EXPECT_EQ(cache["size_bytes"], 1073741824);
}

TEST_F(Configuration, UnreadableSizesAreNullAndPlaceholdersMarked) {
    nlohmann::ordered_json placeholder = PoolJson(pools[0]);
    EXPECT_EQ(placeholder["placeholder"], true);
    EXPECT_TRUE(placeholder["total_bytes"].is_null());
    EXPECT_TRUE(placeholder["free_bytes"].is_null());

    StratisPool overfull = MakePool("/p", "o");
    overfull.TotalPhysicalUsedBytes = 9999999999ull * 512;
    EXPECT_TRUE(PoolJson(overfull)["free_bytes"].is_null());
}

TEST(GuidFormat, PrintsTheDigitsInTheDaemonsOrder) {
    const std::string text = "0123456789abcdef0123456789ABCDEF";
    ASSERT_TRUE(IsStratisUuidText(text));
    Common::Guid guid = DuravOd::ConvertStratisUuid(text);
    EXPECT_EQ(FormatGuid(guid), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(FormatGuid(Common::Guid{}), "00000000-0000-0000-0000-000000000000");

    nlohmann::ordered_json document = UuidDocument(text, guid);
    EXPECT_EQ(document["data1"], 0x01234567u);
    EXPECT_EQ(document["data2"], 0x89ABu);
    EXPECT_EQ(document["data3"], 0xCDEFu);
    EXPECT_EQ(document["data4"],
              nlohmann::ordered_json({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
}

TEST(GuidFormat, OnlyThirtyTwoHexDigitsAreAUuid) {
    for (const char* text :
         {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
          "01234567-89ab-cdef-0123-456789abcdef", "0123456789abcdef0123456789abcdeg",
          " 123456789abcdef0123456789abcdef"}) {
        EXPECT_FALSE(IsStratisUuidText(text)) << text;
    }
}

}  // namespace
}  // namespace PoolbridgeCli
