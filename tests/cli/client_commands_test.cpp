// SPDX-License-Identifier: MIT
// The commands that change the configuration, and what each kind of failure looks like.
#include <gtest/gtest.h>

#include "ClientFixture.h"

namespace CliTest {
namespace {

class Commands : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        CreateTank();
    }
};

struct OutcomeCase {
    const char* behaviour;
    std::vector<std::string> args;
    int status;
    const char* errorText;  // expected on standard error
};

TEST_F(Commands, ExitStatusAndExplanationPerOutcome) {
    const OutcomeCase cases[] = {
        {"DeviceInUse",
         {"pool", "create", "spare", "/dev/sim/disk3", "/dev/sim/disk2"},
         1,
         "cannot create pool \"spare\": the Stratis daemon refused: Device /dev/sim/disk2 "
         "already belongs to Stratis pool "},

        {"DeviceTooSmall",
         {"pool", "create", "small", "/dev/sim/tiny"},
         1,
         "too small, minimum 1073741824 bytes (return code 1, ERROR)"},
        {"PoolNameInUse",
         {"pool", "create", "tank", "/dev/sim/disk9"},
         1,
         "the Stratis daemon refused: the name \"tank\" is already in use (return code 2, "
         "ALREADY_EXISTS)"},
        {"PoolWithFilesystems",
         {"pool", "destroy", "tank"},
         1,
         "cannot destroy pool \"tank\": the Stratis daemon refused: filesystems remaining on "
         "pool (return code 3, BUSY)"},
        {"FilesystemNameInUse",
         {"filesystem", "create", "tank", "home"},
         1,
         "(return code 2, ALREADY_EXISTS)"},
        {"UnknownPoolToDestroy", {"pool", "destroy", "nosuch"}, 3, "no pool named \"nosuch\""},
        {"UnknownPoolForCache",
         {"pool", "add-cache", "nosuch", "/dev/sim/x"},
         3,
         "no pool named \"nosuch\""},
        {"UnknownPoolForFilesystem",
         {"filesystem", "create", "nosuch", "fs"},
         3,
         "no pool named \"nosuch\""},
        {"UnknownPoolToList", {"filesystem", "list", "nosuch"}, 3, "no pool named \"nosuch\""},
        {"UnknownPoolOfBlockdevs", {"blockdev", "list", "nosuch"}, 3, "no pool named \"nosuch\""},
        {"UnknownFilesystem",
         {"filesystem", "destroy", "tank", "nosuch"},
         3,
         "pool \"tank\" has no filesystem named \"nosuch\""},
        {"DeviceInUseSaysHowToSeeWhatHoldsIt",
         {"pool", "create", "spare", "/dev/sim/disk3", "/dev/sim/disk2"},
         1,
         "; /dev/sim/disk2 is in use: \"wipefs -n /dev/sim/disk2\" or \"lsblk -f /dev/sim/disk2\" "
         "shows what holds it\n"},
        {"UnknownOriginOfSnapshot",
         {"filesystem", "snapshot", "tank", "nosuch", "snap"},
         3,
         "pool \"tank\" has no filesystem named \"nosuch\""},
        {"UnknownPoolToRename", {"pool", "rename", "nosuch", "x"}, 3, "no pool named \"nosuch\""},
        {"RenameToANameInUse",
         {"fs", "rename", "tank", "home", "backup"},
         1,
         "the name \"backup\" is already in use (return code 2, ALREADY_EXISTS)"},
        {"SnapshotNameInUse",
         {"filesystem", "snapshot", "tank", "home", "backup"},
         1,
         "the name \"backup\" is already in use"},
        {"OneUnknownOfSeveralToDestroy",
         {"filesystem", "destroy", "tank", "home", "nosuch"},
         3,
         "pool \"tank\" has no filesystem named \"nosuch\""},
        {"TimeoutNotANumber", {"pool", "list", "--timeout", "soon"}, 2, "--timeout \"soon\""},
        {"NotAUuid", {"uuid", "0123-4567"}, 2, "is not a Stratis UUID"},
        {"PoolNameNotUtf8",
         {"pool", "create", "ta\xffnk", "/dev/sim/disk9"},
         2,
         "poolbridge: cannot create pool \"ta\\xffnk\": NAME \"ta\\xffnk\" is not valid UTF-8\n"},
        {"DeviceNotUtf8",
         {"pool", "add-cache", "tank", "/dev/sim/ssd9", "/dev/\xfe"},
         2,
         "DEVICE \"/dev/\\xfe\" is not valid UTF-8"},
        {"FilesystemNameNotUtf8",
         {"filesystem", "create", "tank", "\xc3"},
         2,
         "NAME \"\\xc3\" is not valid UTF-8"},
        {"MissingDevices", {"pool", "create", "lonely"}, 2, "DEVICE is required"},
        {"UnknownCommand", {"volume", "list"}, 2, ""},
        {"CommandWordMissing", {"pool"}, 2, "A subcommand is required"},
        {"ExtraArgument", {"pool", "destroy", "a", "b"}, 2, "not expected"},
        {"UnknownCommandNamed", {"bogus"}, 2, "unknown command \"bogus\""},
        {"UnknownSubcommandNamed", {"pool", "lsit"}, 2, "unknown command \"lsit\""},
        {"UnknownOptionNamed", {"pool", "create", "--frob"}, 2, "unknown option \"--frob\""},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ProcessResult result = Client(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.errorText), std::string::npos) << result.err;
        if (c.status != 2) {
            EXPECT_TRUE(result.err.starts_with("poolbridge: ")) << result.err;
            EXPECT_EQ(result.out, "");
        }
    }
}

// The client's version needs no daemon; the daemon's follows when one answers.
TEST_F(Commands, VersionWithAndWithoutADaemon) {
    const std::string client = std::string("poolbridge ") + POOLBRIDGE_VERSION;
    ProcessResult both = Client({"--version"});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, client + ", daemon " +
                            ClientJson({"daemon", "version"})["version"].get<std::string>() + "\n");
    nlohmann::ordered_json json = ClientJson({"--version"});
    EXPECT_EQ(json["version"], POOLBRIDGE_VERSION);
    EXPECT_TRUE(json["daemon_version"].is_string());

    StopSimulator();
    ProcessResult alone = Client({"--version"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, client + "\n");
    EXPECT_EQ(alone.err, "");
    EXPECT_TRUE(ClientJson({"--version"})["daemon_version"].is_null());
}

TEST_F(Commands, HelpOnEveryCommand) {
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"daemon", "version"},
        {"pool", "list"},
        {"pool", "create"},
        {"pool", "add-data"},
        {"pool", "add-cache"},
        {"pool", "rename"},
        {"pool", "destroy"},
        {"filesystem", "list"},
        {"filesystem", "create"},
        {"filesystem", "snapshot"},
        {"filesystem", "rename"},
        {"filesystem", "destroy"},
        {"fs", "list"},
        {"blockdev", "list"},
        {"uuid"},
        {"metrics"},
    };
    for (std::vector<std::string> args : commands) {
        args.push_back("--help");
        ProcessResult result = Client(args);
        SCOPED_TRACE(result.out);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out.find("Usage: poolbridge"), std::string::npos);
        EXPECT_NE(result.out.find("--json"), std::string::npos);
        EXPECT_NE(result.out.find("--timeout SECONDS"), std::string::npos);
        EXPECT_NE(result.out.find("Exit status:"), std::string::npos);
    }
}

TEST_F(Commands, ChangesTakeEffectAndReportThemselves) {
    ProcessResult created = Client({"filesystem", "create", "tank", "logs"});
    EXPECT_EQ(created.status, 0);
    EXPECT_TRUE(
        created.out.starts_with("Created filesystem \"logs\" in pool \"tank\" "
                                "(/org/storage/stratis1/"))
        << created.out;
    EXPECT_EQ(ClientJson({"pool", "list"})["pools"][0]["filesystem_count"], 3);

    nlohmann::ordered_json destroyed = ClientJson({"filesystem", "destroy", "tank", "logs"});
    EXPECT_EQ(destroyed["change"], "destroyed");
    EXPECT_EQ(destroyed["filesystem"]["name"], "logs");
    EXPECT_EQ(destroyed["filesystem"]["pool"], "tank");

    nlohmann::ordered_json cache = ClientJson({"pool", "add-cache", "tank", "/dev/sim/ssd2"});
    EXPECT_EQ(cache["change"], "cache-added");
    EXPECT_EQ(cache["pool"]["devices"], nlohmann::ordered_json({"/dev/sim/ssd2"}));
    EXPECT_EQ(ClientJson({"blockdev", "list", "tank"})["blockdevs"].size(), 4u);

    ASSERT_EQ(Client({"filesystem", "destroy", "tank", "home"}).status, 0);
    ASSERT_EQ(Client({"filesystem", "destroy", "tank", "backup"}).status, 0);
    nlohmann::ordered_json pool = ClientJson({"pool", "destroy", "tank"});
    EXPECT_EQ(pool["change"], "destroyed");
    EXPECT_EQ(pool["pool"]["devices"].size(), 4u);
    EXPECT_TRUE(ClientJson({"pool", "list"})["pools"].empty());

    // The devices are free again for a new pool.
    nlohmann::ordered_json again = ClientJson({"pool", "create", "tank2", "/dev/sim/disk2"});
    EXPECT_EQ(again["change"], "created");
    EXPECT_EQ(again["pool"]["name"], "tank2");
    EXPECT_TRUE(again["pool"]["object_path"].get<std::string>().starts_with("/org/storage/"));
}

// The daemon takes a device named twice once, and skips devices the pool already has.
TEST_F(Commands, ReportsTheDevicesTheDaemonTakes) {
    ProcessResult created =
        Client({"pool", "create", "twice", "/dev/sim/disk5", "/dev/sim/disk5", "/dev/sim/disk6"});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_TRUE(created.out.starts_with("Created pool \"twice\" from 2 devices (")) << created.out;

    ProcessResult cache = Client({"pool", "add-cache", "tank", "/dev/sim/disk1", "/dev/sim/ssd1",
                                  "/dev/sim/ssd3", "/dev/sim/ssd3"});
    EXPECT_EQ(cache.status, 0) << cache.err;
    EXPECT_EQ(cache.out,
              "Added 1 cache device to pool \"tank\": /dev/sim/ssd3 "
              "(already in the pool: /dev/sim/disk1, /dev/sim/ssd1)\n");
    EXPECT_EQ(ClientJson({"blockdev", "list", "tank"})["blockdevs"].size(), 4u);
}

TEST_F(Commands, VerboseRefusalShowsTheWholeChain) {
    ProcessResult result = Client({"pool", "create", "spare", "/dev/sim/disk2", "--verbose"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("\nerror chain, head first:\n"
                              "  StratisRequestFailed (0x59012E) at CreatePool:"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("\n  StratisReturnCode (0x59012D) at CheckStratisMethodResult:"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("RetCode=1 Message=\"Device /dev/sim/disk2 already belongs"),
              std::string::npos)
        << result.err;

    ProcessResult quiet = Client({"pool", "create", "spare", "/dev/sim/disk2"});
    EXPECT_EQ(quiet.err.find("error chain"), std::string::npos);
    EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1);
}

TEST_F(Commands, JsonRefusalIsOneDocumentOnStandardOutput) {
    ProcessResult result = Client({"pool", "destroy", "tank", "--json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(result.out);
    EXPECT_EQ(document["api"], "org.storage.stratis1");
    nlohmann::ordered_json error = document["error"];
    EXPECT_EQ(error["kind"], "daemon-refused");
    EXPECT_EQ(error["exit_code"], 1);
    EXPECT_EQ(error["return_code"], 3);
    EXPECT_EQ(error["return_name"], "BUSY");
    EXPECT_EQ(error["daemon_message"], "filesystems remaining on pool");
    ASSERT_EQ(error["chain"].size(), 2u);
    EXPECT_EQ(error["chain"][0]["code_name"], "StratisRequestFailed");
    EXPECT_EQ(error["chain"][0]["function"], "DestroyPool");
    EXPECT_EQ(error["chain"][1]["fields"]["RetCode"], 3);

    ProcessResult unknown = Client({"filesystem", "destroy", "tank", "nosuch", "--json"});
    EXPECT_EQ(unknown.status, 3);
    EXPECT_EQ(nlohmann::ordered_json::parse(unknown.out)["error"]["kind"], "unknown-filesystem");
}

}  // namespace
}  // namespace CliTest
