// SPDX-License-Identifier: MIT
// Where the 2.x and 3.x daemons behave otherwise than 1.x: numbering, repeated requests,
// refusal texts and codes, the cache rule, the filesystem limit and the space they report.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ObjectProperties.h"
#include "Populate.h"
#include "SimModelFixture.h"

namespace PoolbridgeSim::Testing {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

SimModel::Settings SettingsFor(ApiGeneration generation) {
    SimModel::Settings settings;
    settings.devices.SetSize("/dev/small", 512 * MiB);
    settings.devices.SetSize("/dev/fs", 4 * GiB);
    settings.devices.SetSignature("/dev/fs", "xfs");
    settings.devices.SetFailure("/dev/failing", BlockDevState::Missing);
    settings.seed = 42;
    settings.clock = [] { return FixedClock; };
    settings.generation = generation;
    return settings;
}

// A model of one generation with a pool "existing" on "/dev/taken" and a filesystem "fs".
class Generation : public ::testing::TestWithParam<ApiGeneration> {
  protected:
    Generation() : model_(SettingsFor(GetParam())) {
        pool_ = model_.CreatePool("existing", {}, {"/dev/taken"}).value.poolPath;
        filesystem_ =
            model_.CreateFilesystems(pool_, std::vector<std::string>{"fs"}).value.at(0).path;
    }

    bool Is(ApiGeneration generation) const { return GetParam() == generation; }
    std::string Uuid() const { return model_.FindPool(*model_.Naming().NumberOf(pool_))->uuid; }
    std::string Hyphenated() const {
        const std::string uuid = Uuid();
        return uuid.substr(0, 8) + "-" + uuid.substr(8, 4) + "-" + uuid.substr(12, 4) + "-" +
               uuid.substr(16, 4) + "-" + uuid.substr(20);
    }
    // The text as the generation words an engine error.
    std::string Engine(const std::string& text) const {
        return Is(ApiGeneration::V2) ? "Engine error: " + text : text;
    }

    SimModel model_;
    std::string pool_;
    std::string filesystem_;
};

INSTANTIATE_TEST_SUITE_P(Newer, Generation, ::testing::Values(ApiGeneration::V2, ApiGeneration::V3),
                         [](const auto& info) {
                             return info.param == ApiGeneration::V2 ? "V2" : "V3";
                         });

TEST_P(Generation, NumbersObjectsFromZeroUnderItsOwnManagerPath) {
    const std::string prefix =
        Is(ApiGeneration::V2) ? "/org/storage/stratis2/" : "/org/storage/stratis3/";
    EXPECT_EQ(pool_, prefix + "0");
    EXPECT_EQ(filesystem_, prefix + "2");
    EXPECT_EQ(model_.KindOf(prefix + "1"), ObjectKind::BlockDev);
    EXPECT_EQ(model_.KindOf(prefix.substr(0, prefix.size() - 1)), ObjectKind::Manager);
    EXPECT_FALSE(model_.KindOf("/org/storage/stratis1/1"));
    EXPECT_FALSE(model_.Naming().NumberOf(prefix + "00"));
}

TEST_P(Generation, RepeatedRequestsAreAnsweredUnchangedAndNamesInUseRefused) {
    const std::string sibling =
        model_.CreateFilesystems(pool_, std::vector<std::string>{"sibling"}).value.at(0).path;
    const std::size_t objects = model_.Objects().size();

    const auto samePool = model_.CreatePool("existing", {}, {"/dev/taken", "/dev/taken"});
    EXPECT_EQ(samePool.returnCode, ReturnCode::Ok);
    EXPECT_EQ(samePool.value.poolPath, "/");

    const auto sameFilesystem = model_.CreateFilesystems(pool_, std::vector<std::string>{"fs"});
    EXPECT_EQ(sameFilesystem.returnCode, ReturnCode::Ok);
    EXPECT_TRUE(sameFilesystem.value.empty());

    const auto sameSnapshot = model_.SnapshotFilesystem(pool_, filesystem_, "sibling");
    EXPECT_EQ(sameSnapshot.returnCode, ReturnCode::Ok);
    EXPECT_EQ(sameSnapshot.value, "/");
    EXPECT_EQ(model_.Objects().size(), objects) << "nothing was made";

    const auto otherDevices = model_.CreatePool("existing", {}, {"/dev/taken", "/dev/new"});
    EXPECT_EQ(otherDevices.returnCode, ReturnCode::Error);
    EXPECT_EQ(otherDevices.message,
              Engine("There was a difference in the blockdevs associated with the existing pool "
                     "named existing and the input requesting creation of a pool by the same "
                     "name - the input requests blockdev /dev/new which does not exist in the "
                     "current pool"));

    const auto renamed = model_.SetFilesystemName(filesystem_, "sibling");
    const std::string inUse =
        Is(ApiGeneration::V2) ? "Engine error: sibling" : "Entry with name sibling already exists";
    EXPECT_EQ(renamed.returnCode,
              Is(ApiGeneration::V2) ? ReturnCode::AlreadyExists : ReturnCode::Error);
    EXPECT_EQ(renamed.message, inUse);
    EXPECT_TRUE(model_.SetFilesystemName(sibling, "other").value);
}

TEST_P(Generation, RefusesDevicesWithTheNewerDaemonsTexts) {
    struct Case {
        const char* behaviour;
        std::vector<std::string> devices;
        std::string message;
    };
    const Case cases[] = {
        {"devices of another pool",
         {"/dev/a", "/dev/taken"},
         Engine("Some devices specified appear to be already in use by other Stratis pools: "
                "devices (/dev/taken) appear to belong to Stratis pool with UUID " +
                Hyphenated())},
        {"a device under 1 GiB",
         {"/dev/small"},
         Engine("Device /dev/small is 536870912 bytes which is smaller than the minimum "
                "required size for a Stratis blockdev, 1073741824 bytes")},
        {"a foreign signature, seen before anything else",
         {"/dev/small", "/dev/taken", "/dev/fs"},
         Engine("udev information indicates that device /dev/fs is a block device which "
                "appears to be owned")},
    };
    const std::string other = model_.CreatePool("other", {}, {"/dev/other"}).value.poolPath;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.behaviour);
        const auto created = model_.CreatePool("p", {}, row.devices);
        EXPECT_EQ(created.returnCode, ReturnCode::Error);
        EXPECT_EQ(created.message, row.message);
        const auto added = model_.AddDataDevs(other, row.devices);
        EXPECT_EQ(added.returnCode, ReturnCode::Error);
        EXPECT_EQ(added.message, row.message);
    }
}

TEST_P(Generation, CacheNeedsInitCacheAndTiersDoNotMix) {
    const auto extended = model_.ExtendCache(pool_, {"/dev/c1"});
    EXPECT_EQ(extended.returnCode, ReturnCode::Error);
    EXPECT_EQ(extended.message,
              Engine("No cache has been initialized for pool with UUID " + Hyphenated() +
                     " and name existing; it is therefore impossible to add additional devices "
                     "to the cache"));
    EXPECT_EQ(model_.InitCache(pool_, {}).returnCode, ReturnCode::Error);

    EXPECT_EQ(model_.InitCache(pool_, {"/dev/c1"}).value.size(), 1u);
    const auto again = model_.InitCache(pool_, {"/dev/c1"});
    EXPECT_EQ(again.returnCode, ReturnCode::Ok) << "the same cache again changes nothing";
    EXPECT_TRUE(again.value.empty());
    EXPECT_EQ(model_.InitCache(pool_, {"/dev/c2"}).returnCode, ReturnCode::Error);
    EXPECT_EQ(model_.ExtendCache(pool_, {"/dev/c2"}).value.size(), 1u);

    const auto cacheAsData = model_.AddDataDevs(pool_, {"/dev/c1"});
    EXPECT_EQ(cacheAsData.returnCode, ReturnCode::Error);
    EXPECT_EQ(cacheAsData.message,
              Engine("Devices (/dev/c1) appear to be already in use by this pool which has UUID " +
                     Hyphenated() + ", but in the cache tier not the data tier"));
    EXPECT_EQ(model_.ExtendCache(pool_, {"/dev/taken"}).returnCode, ReturnCode::Error);
    EXPECT_EQ(model_.AddDataDevs(pool_, {"/dev/taken"}).value.size(), 0u)
        << "a data device of this pool is already in it";
}

TEST_P(Generation, DestroyPoolOfTheManagerIsANoOpAndFilesystemsKeepThePool) {
    const auto manager = model_.DestroyPool(std::string(NamesOf(GetParam()).managerPath));
    EXPECT_EQ(manager.returnCode, ReturnCode::Ok);
    EXPECT_FALSE(manager.value);

    const auto busy = model_.DestroyPool(pool_);
    EXPECT_EQ(busy.returnCode, ReturnCode::Busy) << "3.x sends it as 1 on the wire";
    EXPECT_EQ(busy.message, Engine("filesystems remaining on pool"));
}

TEST_P(Generation, ReportsTheSpaceMetadataTakes) {
    const std::string pool = model_.CreatePool("two", {}, {"/dev/a", "/dev/b"}).value.poolPath;
    const PoolRecord& record = *model_.FindPool(*model_.Naming().NumberOf(pool));
    EXPECT_EQ(model_.PoolUsedBytes(record), 32 * MiB + 2 * 4 * MiB) << "a fresh pool";
    EXPECT_EQ(model_.PoolTotalBytes(record), 2 * GiB);

    model_.CreateFilesystems(pool, std::vector<std::string>{"new"});
    EXPECT_EQ(model_.PoolUsedBytes(record), 40 * MiB + 546 * MiB);
    EXPECT_EQ(std::get<std::string>(ValueOf(model_, filesystem_, Property::FilesystemDevnode)),
              "/dev/stratis/existing/fs");
    EXPECT_EQ(
        std::get<OptionalText>(ValueOf(model_, filesystem_, Property::FilesystemUsedBytesKnown)),
        (OptionalText{true, std::to_string(546 * MiB)}));
    EXPECT_EQ(std::get<std::string>(ValueOf(model_, filesystem_, Property::FilesystemSizeBytes)),
              std::to_string(std::uint64_t{1} << 40))
        << "a filesystem made without a size";
}

TEST_P(Generation, SnapshotNamesItsOrigin) {
    const std::string snapshot = model_.SnapshotFilesystem(pool_, filesystem_, "snap").value;
    const std::string origin = model_.FindFilesystem(*model_.Naming().NumberOf(filesystem_))->uuid;
    EXPECT_EQ(std::get<OptionalText>(ValueOf(model_, snapshot, Property::FilesystemOrigin)),
              (OptionalText{true, origin}));
    EXPECT_EQ(std::get<OptionalText>(ValueOf(model_, filesystem_, Property::FilesystemOrigin)),
              OptionalText{});
}

using Generation3 = SimModelFixture;

TEST_F(Generation3, FilesystemSizesAndTheLimitOfFilesystemsPerPool) {
    SimModel model(SettingsFor(ApiGeneration::V3));
    const std::string pool = model.CreatePool("p", {}, {"/dev/a"}).value.poolPath;
    const std::uint64_t size = 2 * GiB;
    ASSERT_EQ(
        model.CreateFilesystems(pool, std::vector<FilesystemSpec>{{"sized", size}}).returnCode,
        ReturnCode::Ok);
    EXPECT_EQ(
        model.CreateFilesystems(pool, std::vector<FilesystemSpec>{{"sized", size}}).returnCode,
        ReturnCode::Ok)
        << "the same size again";
    const auto otherSize = model.CreateFilesystems(pool, std::vector<std::string>{"sized"});
    EXPECT_EQ(otherSize.returnCode, ReturnCode::Error);
    EXPECT_EQ(otherSize.message,
              "Size 2147483648 sectors of filesystem sized to be created conflicts with size "
              "4194304 sectors for existing filesystem");
    for (std::uint64_t refused : {std::uint64_t{1000} * MiB + 1, 256 * MiB}) {
        EXPECT_EQ(
            model.CreateFilesystems(pool, std::vector<FilesystemSpec>{{"odd", refused}}).returnCode,
            ReturnCode::Error)
            << refused;
    }

    model.SetFilesystemLimit(*model.Naming().NumberOf(pool), 2);
    ASSERT_EQ(model.CreateFilesystems(pool, std::vector<std::string>{"second"}).returnCode,
              ReturnCode::Ok);
    const auto third = model.CreateFilesystems(pool, std::vector<std::string>{"third"});
    EXPECT_EQ(third.returnCode, ReturnCode::Error);
    EXPECT_EQ(third.message,
              "The pool limit of 2 filesystems has already been reached; increase the filesystem "
              "limit on the pool to continue");
    EXPECT_EQ(model.SnapshotFilesystem(pool, model.Naming().PathOf(2), "snap").returnCode,
              ReturnCode::Error)
        << "a snapshot is a filesystem too";
}

TEST_F(Generation3, PopulateRaisesTheLimitWhereItWouldStopIt) {
    SimModel model(SettingsFor(ApiGeneration::V3));
    Populate(model, ParsePopulateSpec("2:150:1"));
    EXPECT_EQ(model.Objects().size(), 2u * (1 + 150 + 1));
    EXPECT_EQ(model.FindPool(0)->filesystemLimit, 150u);
}

TEST_F(SimModelFixture, OneXRefusesASignatureAndKeepsItsTexts) {
    SimModel model(SettingsFor(ApiGeneration::V1));
    const auto created = model.CreatePool("p", {}, {"/dev/a", "/dev/fs"});
    EXPECT_EQ(created.returnCode, ReturnCode::Error);
    EXPECT_EQ(created.message, "Device /dev/fs has an existing signature xfs");
    EXPECT_EQ(ObjectPathOf(1), "/org/storage/stratis1/1");
}

TEST_F(SimModelFixture, AFailingDeviceIsInItsStateOnceInAPoolAndStatesChange) {
    SimModel model(SettingsFor(ApiGeneration::V1));
    model.CreatePool("p", {}, {"/dev/a", "/dev/failing"});
    EXPECT_EQ(model.FindBlockDev(2)->state, BlockDevState::InUse);
    EXPECT_EQ(model.FindBlockDev(3)->state, BlockDevState::Missing);
    EXPECT_EQ(
        std::get<std::uint16_t>(ValueOf(model, "/org/storage/stratis1/3", Property::BlockDevState)),
        0)
        << "Missing";

    ASSERT_EQ(model.BlockDevOn("/dev/a"), ObjectNumber{2});
    model.SetBlockDevState(2, BlockDevState::Bad);
    EXPECT_EQ(model.FindBlockDev(2)->state, BlockDevState::Bad);
    EXPECT_FALSE(model.BlockDevOn("/dev/elsewhere"));
}

TEST(DeviceOptions, SignaturesAndFailuresAreParsed) {
    DeviceCatalog catalog;
    AddDeviceAssignment("/dev/vdb=2G,signature=xfs", catalog);
    AddDeviceAssignment("/dev/odd=name=1G,signature=ext4", catalog);
    std::istringstream list("/dev/vdc 1G signature=LVM2_member # a volume group\n/dev/vdd 1G\n");
    LoadDeviceList(list, catalog);
    AddFailureAssignment("/dev/vde=missing", catalog);
    AddFailureAssignment("/dev/vdf=bad", catalog);

    EXPECT_EQ(catalog.SizeOf("/dev/vdb"), 2 * GiB);
    EXPECT_EQ(*catalog.SignatureOf("/dev/vdb"), "xfs");
    EXPECT_EQ(*catalog.SignatureOf("/dev/odd=name"), "ext4");
    EXPECT_EQ(*catalog.SignatureOf("/dev/vdc"), "LVM2_member");
    EXPECT_EQ(catalog.SignatureOf("/dev/vdd"), nullptr);
    EXPECT_EQ(catalog.FailureOf("/dev/vde"), BlockDevState::Missing);
    EXPECT_EQ(catalog.FailureOf("/dev/vdf"), BlockDevState::Bad);
    EXPECT_FALSE(catalog.FailureOf("/dev/vdb"));

    for (const char* refused : {"/dev/x=1G,signature=", "/dev/x=1G,label=a", "/dev/x=1G,"}) {
        EXPECT_THROW(AddDeviceAssignment(refused, catalog), std::invalid_argument) << refused;
    }
    for (const char* refused : {"/dev/x", "/dev/x=gone", "=missing", "/dev/x=Missing"}) {
        EXPECT_THROW(AddFailureAssignment(refused, catalog), std::invalid_argument) << refused;
    }
}

}  // namespace
}  // namespace PoolbridgeSim::Testing
