// SPDX-License-Identifier: MIT
// The commands of the second interface against the simulator: data devices, renames, snapshots,
// destroying several filesystems, and how long the client waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "ClientFixture.h"

namespace CliTest {
namespace {

class Changes : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        CreateTank();
    }

    std::vector<std::string> Names(const char* list, const char* key) {
        std::vector<std::string> names;
        nlohmann::ordered_json document = ClientJson({list, "list"});
        for (const auto& item : document.begin().value()) {
            names.push_back(item[key]);
        }
        return names;
    }
};

TEST_F(Changes, AddDataReportsAddedAndSkippedDevices) {
    ProcessResult text = Client({"pool", "add-data", "tank", "/dev/sim/disk3", "/dev/sim/disk1"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "Added 1 data device to pool \"tank\": /dev/sim/disk3 "
              "(already in the pool: /dev/sim/disk1)\n");

    nlohmann::ordered_json json = ClientJson(
        {"pool", "add-data", "tank", "/dev/sim/disk4", "/dev/sim/disk4", "/dev/sim/ssd1"});
    EXPECT_EQ(json["change"], "data-added");
    EXPECT_EQ(json["pool"]["name"], "tank");
    EXPECT_EQ(json["pool"]["added"], nlohmann::ordered_json({"/dev/sim/disk4"}));
    EXPECT_EQ(json["pool"]["skipped"], nlohmann::ordered_json({"/dev/sim/ssd1"}));
    EXPECT_EQ(json["api"], "org.storage.stratis1");

    nlohmann::ordered_json cache = ClientJson({"pool", "add-cache", "tank", "/dev/sim/ssd1"});
    EXPECT_EQ(cache["pool"]["added"], nlohmann::ordered_json::array());
    EXPECT_EQ(cache["pool"]["skipped"], nlohmann::ordered_json({"/dev/sim/ssd1"}));
    EXPECT_EQ(ClientJson({"pool", "list"})["pools"][0]["total_bytes"], 5ull << 30);
}

TEST_F(Changes, RenamesSayWhetherTheNameChanged) {
    ProcessResult pool = Client({"pool", "rename", "tank", "vault"});
    EXPECT_EQ(pool.status, 0) << pool.err;
    EXPECT_EQ(pool.out, "Renamed pool \"tank\" to \"vault\"\n");
    EXPECT_EQ(Names("pool", "name"), std::vector<std::string>{"vault"});

    nlohmann::ordered_json same = ClientJson({"pool", "rename", "vault", "vault"});
    EXPECT_EQ(same["change"], "unchanged");
    EXPECT_EQ(same["pool"]["old_name"], "vault");

    ProcessResult filesystem = Client({"fs", "rename", "vault", "home", "house"});
    EXPECT_EQ(filesystem.status, 0) << filesystem.err;
    EXPECT_EQ(filesystem.out, "Renamed filesystem \"home\" of pool \"vault\" to \"house\"\n");
    nlohmann::ordered_json renamed = ClientJson({"filesystem", "rename", "vault", "house", "home"});
    EXPECT_EQ(renamed["change"], "renamed");
    EXPECT_EQ(renamed["filesystem"]["name"], "home");
    EXPECT_EQ(renamed["filesystem"]["old_name"], "house");
    EXPECT_EQ(Names("filesystem", "name"), (std::vector<std::string>{"backup", "home"}));
}

TEST_F(Changes, SnapshotIsANewFilesystem) {
    ProcessResult text = Client({"filesystem", "snapshot", "tank", "home", "home-monday"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(
        text.out.starts_with("Created snapshot \"home-monday\" of filesystem \"home\" in "
                             "pool \"tank\" (/org/storage/stratis1/"))
        << text.out;
    nlohmann::ordered_json json = ClientJson({"fs", "snapshot", "tank", "home", "home-tuesday"});
    EXPECT_EQ(json["change"], "snapshot-created");
    EXPECT_EQ(json["filesystem"]["origin"], "home");
    EXPECT_EQ(json["filesystem"]["name"], "home-tuesday");
    EXPECT_EQ(Names("filesystem", "name"),
              (std::vector<std::string>{"backup", "home", "home-monday", "home-tuesday"}));
    nlohmann::ordered_json list = ClientJson({"filesystem", "list"});
    for (const auto& filesystem : list["filesystems"]) {
        std::string created = filesystem["created"];
        EXPECT_EQ(created.size(), 20u) << created;  // 2026-12-23T20:55:12Z
        EXPECT_EQ(created.back(), 'Z');
    }
}

TEST_F(Changes, DestroySeveralFilesystemsAtOnce) {
    ASSERT_EQ(Client({"fs", "create", "tank", "logs"}).status, 0);
    ProcessResult text = Client({"filesystem", "destroy", "tank", "home", "logs", "home"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Destroyed filesystems \"home\", \"logs\" of pool \"tank\"\n");
    EXPECT_EQ(Names("filesystem", "name"), std::vector<std::string>{"backup"});

    ASSERT_EQ(Client({"fs", "create", "tank", "a"}).status, 0);
    nlohmann::ordered_json json = ClientJson({"fs", "destroy", "tank", "a", "backup"});
    EXPECT_EQ(json["change"], "destroyed");
    ASSERT_EQ(json["filesystems"].size(), 2u);
    EXPECT_EQ(json["filesystems"][0]["name"], "a");
    EXPECT_EQ(json["filesystems"][1]["destroyed"], true);
    EXPECT_TRUE(Names("filesystem", "name").empty());
}

// STRATIS_DBUS_TIMEOUT in milliseconds, as the daemon's own tool reads it; --timeout in seconds
// wins over it.
TEST_F(Changes, TimeoutsFromTheEnvironmentAndTheOption) {
    StartSimulator({"--delay-ms", "3000"});
    struct Case {
        const char* behaviour;
        std::vector<std::string> args;
        std::optional<std::string> environment;
    };
    const Case cases[] = {
        {"Environment", {"pool", "list"}, "500"},
        {"EnvironmentWithBlanksAndUnderscore", {"pool", "list"}, " 5_00\n"},
        {"Option", {"pool", "list", "--timeout", "0.5"}, std::nullopt},
        {"OptionWinsOverEnvironment", {"--timeout", "0.5", "daemon", "version"}, "60000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        auto started = std::chrono::steady_clock::now();
        ProcessResult result = Client(c.args, {{"STRATIS_DBUS_TIMEOUT", c.environment}});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_NE(result.err.find("did not answer in time"), std::string::npos) << result.err;
    }
}

TEST_F(Changes, TimeoutsOutOfRangeAreUsageErrors) {
    for (const char* value : {"", "abc", "-2", "1.5", "1073741824", "1__0"}) {
        SCOPED_TRACE(value);
        ProcessResult result = Client({"pool", "list"}, {{"STRATIS_DBUS_TIMEOUT", value}});
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.err.starts_with("poolbridge: STRATIS_DBUS_TIMEOUT=")) << result.err;
    }
    EXPECT_EQ(Client({"pool", "list"}, {{"STRATIS_DBUS_TIMEOUT", "-1"}}).status, 0);
    EXPECT_EQ(Client({"pool", "list", "--timeout", "-1"}).status, 2);
}

// A spinner is for people watching a terminal: on one after a second, wiped at the end; never
// when standard error is a pipe or with --json.
TEST_F(Changes, SpinnerOnlyOnATerminal) {
    StartSimulator({"--delay-ms", "1500"});
    ProcessResult piped = Client({"pool", "create", "slow", "/dev/sim/disk8"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "script (util-linux) is not installed to give the client a terminal";
    }
    // script(1) runs the command on a pseudo-terminal and copies what it shows.
    ProcessResult terminal = ClientInShell(
        "exec script -qefc \"$0 pool create slower /dev/sim/disk9; $0 --json pool list\" /dev/null",
        {});
    EXPECT_EQ(terminal.status, 0) << terminal.err;
    const std::string& shown = terminal.out;
    size_t spinner = shown.find("\r| 1.");
    size_t wiped = shown.find("\r\x1b[K");
    EXPECT_NE(spinner, std::string::npos) << shown;
    EXPECT_NE(wiped, std::string::npos) << shown;
    EXPECT_LT(spinner, shown.find("Created pool \"slower\""));
    EXPECT_EQ(shown.find('|', shown.find("\"pools\"")), std::string::npos) << shown;
}

}  // namespace
}  // namespace CliTest
