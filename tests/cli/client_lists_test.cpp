// SPDX-License-Identifier: MIT
// The list commands against the simulator: tables for people, JSON for scripts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ClientFixture.h"

namespace CliTest {
namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t GiB = 1024 * MiB;

class ListCommands : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        CreateTank();
    }

    std::string UuidOfPool() { return ClientJson({"pool", "list"})["pools"][0]["uuid"]; }

    std::string UuidOf(const char* listKind, const char* key, const std::string& value) {
        nlohmann::ordered_json list = ClientJson({listKind, "list"});
        for (const auto& item : list.begin().value()) {
            if (item[key] == value) {
                return item["uuid"];
            }
        }
        return "?";
    }

    // The filesystem's creation time as the table shows it in UTC: "2026-12-23 20:55".
    std::string CreatedOf(const std::string& name) {
        nlohmann::ordered_json list = ClientJson({"filesystem", "list"});
        for (const auto& item : list["filesystems"]) {
            if (item["name"] == name) {
                std::string rfc3339 = item["created"];
                return rfc3339.substr(0, 10) + " " + rfc3339.substr(11, 5);
            }
        }
        return "?";
    }

    void ExpectOutput(const std::vector<std::string>& args, const std::string& expected) {
        ProcessResult result = Client(args, {{"TZ", "UTC"}});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, expected);
    }
};

TEST_F(ListCommands, PoolTableHasSizesInBinaryUnits) {
    // Two data devices of 1 and 2 GiB; the cache device does not count; two filesystems of
    // 10 MiB each.
    ExpectOutput({"pool", "list"},
                 fmt::format("Name  Total    Used      Free  Devices  Filesystems  State    UUID\n"
                             "tank  3 GiB  20 MiB  2.98 GiB        3            2  running  {}\n",
                             UuidOfPool()));
}

TEST_F(ListCommands, FilesystemTableOfAllPoolsAndOfOne) {
    std::string expected = fmt::format(
        "Pool  Name      Used  Created           Device                UUID\n"
        "tank  backup  10 MiB  {}  /stratis/tank/backup  {}\n"
        "tank  home    10 MiB  {}  /stratis/tank/home    {}\n",
        CreatedOf("backup"), UuidOf("filesystem", "name", "backup"), CreatedOf("home"),
        UuidOf("filesystem", "name", "home"));
    ExpectOutput({"filesystem", "list"}, expected);
    ExpectOutput({"filesystem", "list", "tank"}, expected);
}

TEST_F(ListCommands, BlockdevTableListsDataBeforeCache) {
    std::string expected = fmt::format(
        "Pool  Device           Size  Tier   State   UUID\n"
        "tank  /dev/sim/disk1  1 GiB  data   in-use  {}\n"
        "tank  /dev/sim/disk2  2 GiB  data   in-use  {}\n"
        "tank  /dev/sim/ssd1   1 GiB  cache  in-use  {}\n",
        UuidOf("blockdev", "devnode", "/dev/sim/disk1"),
        UuidOf("blockdev", "devnode", "/dev/sim/disk2"),
        UuidOf("blockdev", "devnode", "/dev/sim/ssd1"));
    ExpectOutput({"blockdev", "list"}, expected);
    ExpectOutput({"blockdev", "list", "tank"}, expected);
}

TEST_F(ListCommands, ListsOfOnePoolLeaveOthersOut) {
    ASSERT_EQ(Client({"pool", "create", "spare", "/dev/sim/disk3"}).status, 0);
    EXPECT_EQ(ClientJson({"filesystem", "list", "spare"})["filesystems"].size(), 0u);
    EXPECT_EQ(Client({"filesystem", "list", "spare"}).out,
              "Pool  Name  Used  Created  Device  UUID\n");
    nlohmann::ordered_json blockdevs = ClientJson({"blockdev", "list", "spare"})["blockdevs"];
    ASSERT_EQ(blockdevs.size(), 1u);
    EXPECT_EQ(blockdevs[0]["devnode"], "/dev/sim/disk3");
    // Pools by name: "spare" before "tank".
    nlohmann::ordered_json pools = ClientJson({"pool", "list"})["pools"];
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[0]["name"], "spare");
    EXPECT_EQ(pools[1]["name"], "tank");
}

TEST_F(ListCommands, JsonDocumentsParseBack) {
    nlohmann::ordered_json pool = ClientJson({"pool", "list"})["pools"][0];
    EXPECT_EQ(pool["name"], "tank");
    EXPECT_EQ(pool["uuid"].get<std::string>().size(), 32u);
    EXPECT_TRUE(pool["object_path"].get<std::string>().starts_with("/org/storage/stratis1/"));
    EXPECT_EQ(pool["placeholder"], false);
    EXPECT_EQ(pool["total_bytes"], 3 * GiB);
    EXPECT_EQ(pool["used_bytes"], 20 * MiB);
    EXPECT_EQ(pool["free_bytes"], 3 * GiB - 20 * MiB);
    EXPECT_EQ(pool["blockdev_count"], 3);
    EXPECT_EQ(pool["filesystem_count"], 2);

    nlohmann::ordered_json filesystems = ClientJson({"filesystem", "list"})["filesystems"];
    ASSERT_EQ(filesystems.size(), 2u);
    EXPECT_EQ(filesystems[1]["name"], "home");
    EXPECT_EQ(filesystems[1]["pool"], "tank");
    EXPECT_EQ(filesystems[1]["pool_object_path"], pool["object_path"]);
    EXPECT_EQ(filesystems[1]["devnode"], "/stratis/tank/home");
    EXPECT_EQ(filesystems[1]["used_bytes"], 10 * MiB);

    nlohmann::ordered_json blockdevs = ClientJson({"blockdev", "list"})["blockdevs"];
    ASSERT_EQ(blockdevs.size(), 3u);
    EXPECT_EQ(blockdevs[1]["size_bytes"], 2 * GiB);
    EXPECT_EQ(blockdevs[1]["tier"], "data");
    EXPECT_EQ(blockdevs[2]["tier"], "cache");
    EXPECT_EQ(blockdevs[2]["tier_code"], 1);

    EXPECT_EQ(ClientJson({"daemon", "version"})["version"], "1.0.6");
}

TEST_F(ListCommands, PoolUuidConvertsToItsDashedForm) {
    std::string uuid = UuidOfPool();
    std::string dashed = uuid.substr(0, 8) + "-" + uuid.substr(8, 4) + "-" + uuid.substr(12, 4) +
                         "-" + uuid.substr(16, 4) + "-" + uuid.substr(20);
    ExpectOutput({"uuid", uuid}, dashed + "\n");
    EXPECT_EQ(ClientJson({"uuid", uuid})["guid"], dashed);
}

TEST_F(ListCommands, EmptyConfigurationPrintsHeadersAndEmptyLists) {
    ASSERT_EQ(Client({"filesystem", "destroy", "tank", "home"}).status, 0);
    ASSERT_EQ(Client({"filesystem", "destroy", "tank", "backup"}).status, 0);
    ASSERT_EQ(Client({"pool", "destroy", "tank"}).status, 0);
    ExpectOutput({"pool", "list"}, "Name  Total  Used  Free  Devices  Filesystems  State  UUID\n");
    ExpectOutput({"blockdev", "list"}, "Pool  Device  Size  Tier  State  UUID\n");
    EXPECT_EQ(ClientJson({"pool", "list"}),
              nlohmann::ordered_json::parse(R"({"pools": [], "api": "org.storage.stratis1"})"));
}

// Names and device paths reach the terminal escaped; JSON carries them unchanged.
TEST_F(ListCommands, HostileTextIsEscapedForTheTerminal) {
    const std::string device = "/dev/sim/\x1b[2Jwipe";
    const std::string name =
        "csi\xc2\x9b"
        "31m";  // a C1 control, valid UTF-8
    ASSERT_EQ(Client({"pool", "create", "odd", device}).status, 0);
    ASSERT_EQ(Client({"filesystem", "create", "odd", name}).status, 0);

    ProcessResult blockdevs = Client({"blockdev", "list", "odd"});
    EXPECT_EQ(blockdevs.out.find('\x1b'), std::string::npos);
    EXPECT_NE(blockdevs.out.find("/dev/sim/\\x1b[2Jwipe"), std::string::npos) << blockdevs.out;
    ProcessResult filesystems = Client({"filesystem", "list", "odd"});
    EXPECT_EQ(filesystems.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(filesystems.out.find("csi\\xc2\\x9b31m"), std::string::npos) << filesystems.out;

    EXPECT_EQ(ClientJson({"blockdev", "list", "odd"})["blockdevs"][0]["devnode"], device);
    EXPECT_EQ(ClientJson({"filesystem", "list", "odd"})["filesystems"][0]["name"], name);
}

}  // namespace
}  // namespace CliTest
