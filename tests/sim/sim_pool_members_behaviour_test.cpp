// SPDX-License-Identifier: MIT
// The pool's, filesystem's and block device's methods: filesystems, devices, names, user info.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimModelFixture.h"

namespace PoolbridgeSim::Testing {
namespace {

using Filesystems = SimModelFixture;

TEST_F(Filesystems, CreateFilesystemsAnswersEachCase) {
    const std::string other = NewPool("other", {"/dev/a"});
    NewFilesystem(existingPath_, "taken");
    struct Case {
        const char* behaviour;
        std::vector<std::string> specs;
        ReturnCode code;
        std::string message;
        std::size_t created;
    };
    const Case cases[] = {
        {"more than one spec",
         {"a", "b"},
         ReturnCode::Error,
         "only 1 filesystem per request allowed",
         0},
        {"empty list", {}, ReturnCode::Ok, "Ok", 0},
        {"name in use in the pool", {"taken"}, ReturnCode::AlreadyExists, "taken", 0},
        {"name with a control character",
         {"a\tb"},
         ReturnCode::Error,
         "Name contains a control character",
         0},
        {"name of ..", {".."}, ReturnCode::Error, "Name is . or ..", 0},
        {"new name", {"fresh"}, ReturnCode::Ok, "Ok", 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.behaviour);
        const auto outcome = model_.CreateFilesystems(existingPath_, row.specs);
        EXPECT_EQ(outcome.returnCode, row.code);
        EXPECT_EQ(outcome.message, row.message);
        EXPECT_EQ(outcome.value.size(), row.created);
    }
    EXPECT_EQ(model_.CreateFilesystems(other, {"taken"}).returnCode, ReturnCode::Ok)
        << "names are per pool";
}

TEST_F(Filesystems, CreateFilesystemsAnswersThePathAndName) {
    const auto outcome = model_.CreateFilesystems(existingPath_, {"fs"});

    ASSERT_EQ(outcome.value.size(), 1u);
    EXPECT_EQ(outcome.value.front().path, "/org/storage/stratis1/3");
    EXPECT_EQ(outcome.value.front().name, "fs");
    EXPECT_EQ(model_.FindFilesystem(3)->pool, 1u);
}

TEST_F(Filesystems, DestroyFilesystemsSkipsUnknownAndForeignPathsSilently) {
    const std::string kept = NewFilesystem(existingPath_, "kept");
    const std::string doomed = NewFilesystem(existingPath_, "doomed");
    const std::string other = NewPool("other", {"/dev/a"});
    const std::string foreign = NewFilesystem(other, "foreign");
    const std::string doomedUuid = model_.FindFilesystem(*ObjectNumberOf(doomed))->uuid;

    const auto outcome = model_.DestroyFilesystems(
        existingPath_, {"/org/storage/stratis1/99", foreign, doomed, doomed, "/not/ours", other});

    EXPECT_EQ(outcome.returnCode, ReturnCode::Ok);
    EXPECT_EQ(outcome.message, "Ok");
    EXPECT_EQ(outcome.value, std::vector<std::string>{doomedUuid});
    EXPECT_FALSE(model_.KindOf(doomed));
    EXPECT_TRUE(model_.KindOf(kept));
    EXPECT_TRUE(model_.KindOf(foreign));
    EXPECT_EQ(model_.CreateFilesystems(existingPath_, {"doomed"}).returnCode, ReturnCode::Ok)
        << "the name is free again";
}

TEST_F(Filesystems, SnapshotAnswersEachCase) {
    const std::string origin = NewFilesystem(existingPath_, "origin");
    const std::string other = NewPool("other", {"/dev/a"});
    const std::string foreign = NewFilesystem(other, "foreign");
    struct Case {
        const char* behaviour;
        std::string origin;
        const char* name;
        ReturnCode code;
        std::string message;
    };
    const Case cases[] = {
        {"origin unknown", "/org/storage/stratis1/99", "s", ReturnCode::NotFound,
         "no data for object path /org/storage/stratis1/99"},
        {"origin in another pool", foreign, "s", ReturnCode::InternalError,
         "no filesystem at object path " + foreign + " in pool existing"},
        {"origin is the pool", existingPath_, "s", ReturnCode::InternalError,
         "no filesystem at object path " + existingPath_ + " in pool existing"},
        {"name in use", origin, "origin", ReturnCode::AlreadyExists, "origin"},
        {"name invalid", origin, "a/b", ReturnCode::Error, "Name contains the path separator /"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.behaviour);
        const auto outcome = model_.SnapshotFilesystem(existingPath_, row.origin, row.name);
        EXPECT_EQ(outcome.value, "/");
        EXPECT_EQ(outcome.returnCode, row.code);
        EXPECT_EQ(outcome.message, row.message);
    }
}

TEST_F(Filesystems, SnapshotIsANewFilesystemOfThePool) {
    const std::string origin = NewFilesystem(existingPath_, "origin");

    const auto outcome = model_.SnapshotFilesystem(existingPath_, origin, "snap");

    ASSERT_EQ(outcome.returnCode, ReturnCode::Ok);
    const FilesystemRecord* snapshot = model_.FindFilesystem(*ObjectNumberOf(outcome.value));
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->name, "snap");
    EXPECT_EQ(snapshot->pool, *ObjectNumberOf(existingPath_));
    EXPECT_NE(snapshot->uuid, model_.FindFilesystem(*ObjectNumberOf(origin))->uuid);
}

using DeviceAddition = SimModelFixture;

TEST_F(DeviceAddition, AddDevsAnswersEachCaseForBothTiers) {
    struct Case {
        const char* behaviour;
        std::vector<std::string> devices;
        ReturnCode code;
        std::string message;
        std::size_t added;
    };
    const Case cases[] = {
        {"empty list", {}, ReturnCode::Ok, "Ok", 0},
        {"device of another pool",
         {"/dev/new", "/dev/other"},
         ReturnCode::Error,
         "Device /dev/other already belongs to Stratis pool <other uuid>",
         0},
        {"device under 1 GiB",
         {"/dev/small"},
         ReturnCode::Error,
         "/dev/small too small, minimum 1073741824 bytes",
         0},
        {"device already in this pool and a duplicate",
         {"/dev/taken", "/dev/x", "/dev/x"},
         ReturnCode::Ok,
         "Ok",
         1},
    };
    for (bool cache : {false, true}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.behaviour) + (cache ? " (cache)" : " (data)"));
            SimModel model(MakeSettings());
            const std::string pool =
                model.CreatePool("existing", {}, {"/dev/taken"}).value.poolPath;
            const std::string other = model.CreatePool("other", {}, {"/dev/other"}).value.poolPath;
            const std::size_t objectsBefore = model.Objects().size();

            const auto outcome = cache ? model.AddCacheDevs(pool, row.devices)
                                       : model.AddDataDevs(pool, row.devices);

            EXPECT_EQ(outcome.returnCode, row.code);
            EXPECT_EQ(outcome.message, WithUuid(row.message, "<other uuid>", model, other));
            EXPECT_EQ(outcome.value.size(), row.added);
            EXPECT_EQ(model.Objects().size(), objectsBefore + row.added)
                << "a refused call adds none of its devices";
        }
    }
}

TEST_F(DeviceAddition, NewDevicesCarryTheirTierAndOnlyDataDevicesCountInThePoolSize) {
    const auto data = model_.AddDataDevs(existingPath_, {"/dev/big"});
    const auto cache = model_.AddCacheDevs(existingPath_, {"/dev/c"});

    ASSERT_EQ(data.value, std::vector<std::string>{"/org/storage/stratis1/3"});
    ASSERT_EQ(cache.value, std::vector<std::string>{"/org/storage/stratis1/4"});
    EXPECT_EQ(model_.FindBlockDev(3)->tier, BlockDevTier::Data);
    EXPECT_EQ(model_.FindBlockDev(4)->tier, BlockDevTier::Cache);
    const PoolRecord& pool = *model_.FindPool(1);
    EXPECT_EQ(model_.PoolTotalSectors(pool), (GiB + 2 * GiB) / 512);
    EXPECT_EQ(model_.AddDataDevs(existingPath_, {"/dev/c"}).value.size(), 0u)
        << "a cache device of this pool is already in it";
}

using Renaming = SimModelFixture;

TEST_F(Renaming, SetNameAnswersEachCaseForPoolsAndFilesystems) {
    NewPool("other", {"/dev/a"});
    const std::string filesystem = NewFilesystem(existingPath_, "fs");
    NewFilesystem(existingPath_, "sibling");
    struct Case {
        const char* behaviour;
        bool pool;
        const char* name;
        bool changed;
        ReturnCode code;
        const char* message;
    };
    const Case cases[] = {
        {"pool: same name", true, "existing", false, ReturnCode::Ok, "Ok"},
        {"pool: name in use", true, "other", false, ReturnCode::AlreadyExists, "other"},
        {"pool: invalid name", true, ".", false, ReturnCode::Error, "Name is . or .."},
        {"pool: new name", true, "renamed", true, ReturnCode::Ok, "Ok"},
        {"filesystem: same name", false, "fs", false, ReturnCode::Ok, "Ok"},
        {"filesystem: name in use in its pool", false, "sibling", false, ReturnCode::AlreadyExists,
         "sibling"},
        {"filesystem: new name", false, "files", true, ReturnCode::Ok, "Ok"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.behaviour);
        const auto outcome = row.pool ? model_.SetPoolName(existingPath_, row.name)
                                      : model_.SetFilesystemName(filesystem, row.name);
        EXPECT_EQ(outcome.value, row.changed);
        EXPECT_EQ(outcome.returnCode, row.code);
        EXPECT_EQ(outcome.message, row.message);
    }
    EXPECT_EQ(model_.FindPool(1)->name, "renamed");
    EXPECT_EQ(model_.FindFilesystem(*ObjectNumberOf(filesystem))->name, "files");
    EXPECT_EQ(model_.CreatePool("existing", {}, {"/dev/b"}).returnCode, ReturnCode::Ok)
        << "the old pool name is free";
    EXPECT_EQ(model_.CreateFilesystems(existingPath_, {"fs"}).returnCode, ReturnCode::Ok)
        << "the old filesystem name is free";
}

TEST_F(Renaming, SetUserInfoReportsWhetherItChanged) {
    const std::string blockDev = "/org/storage/stratis1/2";

    EXPECT_FALSE(model_.SetBlockDevUserInfo(blockDev, "").value);
    EXPECT_TRUE(model_.SetBlockDevUserInfo(blockDev, "rack 4").value);
    EXPECT_FALSE(model_.SetBlockDevUserInfo(blockDev, "rack 4").value);
    EXPECT_EQ(model_.FindBlockDev(2)->userInfo, "rack 4");
    EXPECT_EQ(model_.SetBlockDevUserInfo(existingPath_, "x").returnCode, ReturnCode::InternalError);
}

}  // namespace
}  // namespace PoolbridgeSim::Testing
