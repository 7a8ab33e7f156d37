// SPDX-License-Identifier: MIT
// The manager's methods: CreatePool, DestroyPool, ConfigureSimulator, and the object numbering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimModelFixture.h"

namespace PoolbridgeSim::Testing {
namespace {

using PoolCreation = SimModelFixture;

struct CreatePoolCase {
    const char* behaviour;
    const char* name;
    Redundancy redundancy;
    std::vector<std::string> devices;
    ReturnCode code;
    // "<existing uuid>" stands for the UUID of the fixture's pool.
    std::string message;
};

const CreatePoolCase CreatePoolCases[] = {
    {"redundancy not given, whatever the code", "p", {false, 7}, {"/dev/a"}, ReturnCode::Ok, "Ok"},
    {"redundancy code 0 given", "p", {true, 0}, {"/dev/a"}, ReturnCode::Ok, "Ok"},
    {"another redundancy code",
     "p",
     {true, 1},
     {"/dev/a"},
     ReturnCode::Error,
     "code 1 does not correspond to any redundancy"},
    {"name in use", "existing", {}, {"/dev/a"}, ReturnCode::AlreadyExists, "existing"},
    {"device in another pool",
     "p",
     {},
     {"/dev/a", "/dev/taken"},
     ReturnCode::Error,
     "Device /dev/taken already belongs to Stratis pool <existing uuid>"},
    {"device under 1 GiB",
     "p",
     {},
     {"/dev/a", "/dev/small"},
     ReturnCode::Error,
     "/dev/small too small, minimum 1073741824 bytes"},
    {"no device",
     "p",
     {},
     {},
     ReturnCode::Error,
     "At least one blockdev is required to create a pool."},
    {"name with a path separator",
     "a/b",
     {},
     {"/dev/a"},
     ReturnCode::Error,
     "Name contains the path separator /"},
    {"empty name", "", {}, {"/dev/a"}, ReturnCode::Error, "Name is empty"},
};

TEST_F(PoolCreation, AnswersEachCaseWithItsReturnCodeAndMessage) {
    for (const CreatePoolCase& row : CreatePoolCases) {
        SCOPED_TRACE(row.behaviour);
        SimModel model(MakeSettings());
        const std::string existing =
            model.CreatePool("existing", {}, {"/dev/taken"}).value.poolPath;
        const std::string expected = WithUuid(row.message, "<existing uuid>", model, existing);

        const auto outcome = model.CreatePool(row.name, row.redundancy, row.devices);

        EXPECT_EQ(outcome.returnCode, row.code);
        EXPECT_EQ(outcome.message, expected);
        if (row.code != ReturnCode::Ok) {
            EXPECT_EQ(outcome.value.poolPath, "/");
            EXPECT_TRUE(outcome.value.blockDevPaths.empty());
            EXPECT_EQ(model.Objects().size(), 2u) << "a refused pool leaves nothing behind";
        }
    }
}

TEST_F(PoolCreation, NumbersThePoolFirstThenEachDistinctDeviceInOrder) {
    const auto created = model_.CreatePool("p", {}, {"/dev/b", "/dev/a", "/dev/b", "/dev/a"});

    ASSERT_EQ(created.returnCode, ReturnCode::Ok);
    EXPECT_EQ(created.value.poolPath, "/org/storage/stratis1/3");
    EXPECT_EQ(created.value.blockDevPaths,
              (std::vector<std::string>{"/org/storage/stratis1/4", "/org/storage/stratis1/5"}));
    EXPECT_EQ(model_.FindBlockDev(4)->devnode, "/dev/b");
    EXPECT_EQ(model_.FindBlockDev(5)->devnode, "/dev/a");
}

TEST_F(PoolCreation, RefusedCallsUseNoNumberAndDestroyedNumbersAreNeverReused) {
    ASSERT_NE(model_.CreatePool("p", {}, {"/dev/small"}).returnCode, ReturnCode::Ok);
    const std::string pool = NewPool("p", {"/dev/a"});
    EXPECT_EQ(pool, "/org/storage/stratis1/3");
    const std::string filesystem = NewFilesystem(pool, "fs");
    EXPECT_EQ(filesystem, "/org/storage/stratis1/5");

    model_.DestroyFilesystems(pool, {filesystem});
    ASSERT_TRUE(model_.DestroyPool(pool).value);

    EXPECT_EQ(NewPool("q", {"/dev/a"}), "/org/storage/stratis1/6");
}

using PoolDestruction = SimModelFixture;

TEST_F(PoolDestruction, AnswersEachCaseWithItsReturnCodeAndMessage) {
    const std::string busy = NewPool("busy", {"/dev/a"});
    const std::string filesystem = NewFilesystem(busy, "fs");
    struct Case {
        const char* behaviour;
        std::string path;
        bool destroyed;
        ReturnCode code;
        std::string message;
    };
    const Case cases[] = {
        {"unknown object", "/org/storage/stratis1/99", false, ReturnCode::Ok, "Ok"},
        {"not an object path of the daemon", "/elsewhere", false, ReturnCode::Ok, "Ok"},
        {"pool with a filesystem", busy, false, ReturnCode::Busy, "filesystems remaining on pool"},
        {"the manager itself", "/org/storage/stratis1", false, ReturnCode::InternalError,
         "no pool at object path /org/storage/stratis1"},
        {"a filesystem", filesystem, false, ReturnCode::InternalError,
         "no pool at object path " + filesystem},
        {"an empty pool", existingPath_, true, ReturnCode::Ok, "Ok"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.behaviour);
        const auto outcome = model_.DestroyPool(row.path);
        EXPECT_EQ(outcome.value, row.destroyed);
        EXPECT_EQ(outcome.returnCode, row.code);
        EXPECT_EQ(outcome.message, row.message);
    }
}

TEST_F(PoolDestruction, RemovesThePoolAndItsBlockDevicesAndFreesTheDevices) {
    ASSERT_TRUE(model_.DestroyPool(existingPath_).value);

    EXPECT_FALSE(model_.KindOf(existingPath_));
    EXPECT_FALSE(model_.KindOf("/org/storage/stratis1/2"));
    EXPECT_TRUE(model_.Objects().empty());
    EXPECT_EQ(model_.CreatePool("existing", {}, {"/dev/taken"}).returnCode, ReturnCode::Ok)
        << "both the name and the device are free again";
}

using SimulatorConfiguration = SimModelFixture;

TEST_F(SimulatorConfiguration, DenominatorOneFailsEveryCreatePoolAndZeroNone) {
    EXPECT_EQ(model_.ConfigureSimulator(1).returnCode, ReturnCode::Ok);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto refused = model_.CreatePool("p", {}, {"/dev/a"});
        EXPECT_EQ(refused.returnCode, ReturnCode::Error);
        EXPECT_EQ(refused.value.poolPath, "/");
    }
    EXPECT_EQ(model_.Objects().size(), 2u);

    model_.ConfigureSimulator(0);
    EXPECT_EQ(NewPool("p", {"/dev/a"}), "/org/storage/stratis1/3");
}

TEST_F(SimulatorConfiguration, ALargeDenominatorFailsSomeButNotAllCalls) {
    model_.ConfigureSimulator(4);
    int failures = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const std::string device = "/dev/d" + std::to_string(attempt);
        failures += model_.CreatePool("p" + std::to_string(attempt), {}, {device}).returnCode ==
                    ReturnCode::Error;
    }
    EXPECT_GT(failures, 20);
    EXPECT_LT(failures, 90);
}

}  // namespace
}  // namespace PoolbridgeSim::Testing
