// SPDX-License-Identifier: MIT
// The same commands and output against each generation of the daemon's API; only the API name
// in the JSON documents tells them apart.
#include <gtest/gtest.h>

#include "ClientFixture.h"

namespace CliTest {
namespace {

struct Generation {
    const char* api;
    const char* busName;
};

class Generations : public ClientTest, public ::testing::WithParamInterface<Generation> {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        StartSimulator({"--api", GetParam().api, "--fail-device", "/dev/sim/gone=missing"});
    }

    std::string Run(const std::vector<std::string>& args) {
        ProcessResult result = Client(args, {{"TZ", "UTC"}});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    }
};

TEST_P(Generations, SessionReadsTheSame) {
    EXPECT_EQ(Run({"pool", "create", "tank", "/dev/sim/disk1", "/dev/sim/disk2"})
                  .starts_with("Created pool \"tank\" from 2 devices (/org/storage/"),
              true);
    Run({"pool", "add-data", "tank", "/dev/sim/disk3"});
    Run({"pool", "add-cache", "tank", "/dev/sim/ssd1"});
    Run({"filesystem", "create", "tank", "home"});
    Run({"filesystem", "snapshot", "tank", "home", "home-snap"});
    Run({"pool", "rename", "tank", "vault"});
    Run({"fs", "rename", "vault", "home-snap", "monday"});

    nlohmann::ordered_json pools = ClientJson({"pool", "list"});
    EXPECT_EQ(pools["api"], GetParam().busName);
    ASSERT_EQ(pools["pools"].size(), 1u);
    EXPECT_EQ(pools["pools"][0]["name"], "vault");
    EXPECT_EQ(pools["pools"][0]["total_bytes"], 4ull << 30);  // disk2 is 2 GiB
    EXPECT_EQ(pools["pools"][0]["blockdev_count"], 4);

    nlohmann::ordered_json filesystems = ClientJson({"filesystem", "list"});
    ASSERT_EQ(filesystems["filesystems"].size(), 2u);
    EXPECT_EQ(filesystems["filesystems"][0]["name"], "home");
    EXPECT_EQ(filesystems["filesystems"][1]["name"], "monday");
    EXPECT_TRUE(filesystems["filesystems"][1]["created"].is_string());

    nlohmann::ordered_json blockdevs = ClientJson({"blockdev", "list"});
    EXPECT_EQ(blockdevs["blockdevs"].size(), 4u);
    EXPECT_EQ(blockdevs["blockdevs"][3]["tier"], "cache");

    EXPECT_EQ(ClientJson({"daemon", "version"})["api"], GetParam().busName);
    EXPECT_EQ(Run({"filesystem", "destroy", "vault", "home", "monday"}),
              "Destroyed filesystems \"home\", \"monday\" of pool \"vault\"\n");
    EXPECT_EQ(Run({"pool", "destroy", "vault"}), "Destroyed pool \"vault\"\n");
}

// Refusals keep their meaning whatever return codes the generation uses.
TEST_P(Generations, RefusalsReadTheSame) {
    Run({"pool", "create", "tank", "/dev/sim/disk1"});
    Run({"filesystem", "create", "tank", "home"});
    ProcessResult inUse = Client({"filesystem", "create", "tank", "home"});
    EXPECT_EQ(inUse.status, 1);
    EXPECT_NE(inUse.err.find("the name \"home\" is already in use"), std::string::npos)
        << inUse.err;
    ProcessResult busy = Client({"pool", "destroy", "tank"});
    EXPECT_EQ(busy.status, 1) << busy.err;
    ProcessResult device = Client({"pool", "create", "spare", "/dev/sim/disk1"});
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find("\"wipefs -n /dev/sim/disk1\""), std::string::npos) << device.err;
}

INSTANTIATE_TEST_SUITE_P(Api, Generations,
                         ::testing::Values(Generation{"1", "org.storage.stratis1"},
                                           Generation{"2", "org.storage.stratis2"},
                                           Generation{"3", "org.storage.stratis3"}),
                         [](const auto& info) { return std::string("Api") + info.param.api; });

// A device that went missing shows in the State columns of a 1.x daemon, which reports states.
TEST_F(ClientTest, MissingDeviceIsMarked) {
    StartSimulator({"--fail-device", "/dev/sim/disk2=missing"});
    ASSERT_EQ(Client({"pool", "create", "tank", "/dev/sim/disk1", "/dev/sim/disk2"}).status, 0);
    ProcessResult blockdevs = Client({"blockdev", "list"});
    EXPECT_NE(blockdevs.out.find("/dev/sim/disk2  2 GiB  data  ! missing"), std::string::npos)
        << blockdevs.out;
    nlohmann::ordered_json json = ClientJson({"blockdev", "list"});
    EXPECT_EQ(json["blockdevs"][1]["state"], "missing");
    EXPECT_EQ(json["blockdevs"][1]["healthy"], false);
    EXPECT_EQ(json["blockdevs"][0]["healthy"], true);
}

}  // namespace
}  // namespace CliTest
