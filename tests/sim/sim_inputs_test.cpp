// SPDX-License-Identifier: MIT
// What the simulator parses: object paths, argument signatures, sizes, device lists, --populate.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ArgumentCheck.h"
#include "DeviceCatalog.h"
#include "ObjectNumbering.h"
#include "Populate.h"
#include "SimModelFixture.h"

namespace PoolbridgeSim::Testing {
namespace {

TEST(ObjectNumbers, OnlyCanonicalChildPathsOfTheManagerHaveANumber) {
    const struct {
        const char* path;
        std::optional<ObjectNumber> number;
    } cases[] = {
        {"/org/storage/stratis1/1", 1},
        {"/org/storage/stratis1/1234", 1234},
        {"/org/storage/stratis1", std::nullopt},
        {"/org/storage/stratis1/", std::nullopt},
        {"/org/storage/stratis1/0", std::nullopt},
        {"/org/storage/stratis1/012", std::nullopt},
        {"/org/storage/stratis1/1/2", std::nullopt},
        {"/org/storage/stratis1/+1", std::nullopt},
        {"/org/storage/stratis1/x", std::nullopt},
        {"/org/storage/stratis10", std::nullopt},
        {"/org/storage/stratis1/99999999999999999999", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ObjectNumberOf(row.path), row.number) << row.path;
    }
    EXPECT_EQ(ObjectPathOf(7), "/org/storage/stratis1/7");
}

TEST(ArgumentSignatures, RefusalNamesTheFirstMissingOrMismatchedArgument) {
    const struct {
        const char* expected;
        const char* actual;
        std::optional<std::string> refusal;
    } cases[] = {
        {"s(bq)as", "s(bq)as", std::nullopt},
        {"s(bq)as", "s(bq)asu", std::nullopt},
        {"s(bq)as", "s(bq)", "Not enough arguments"},
        {"s(bq)as", "", "Not enough arguments"},
        {"s(bq)as", "s(bu)as", "Invalid argument 1"},
        {"s(bq)as", "sbqas", "Invalid argument 1"},
        {"ao", "as", "Invalid argument 0"},
        {"os", "oas", "Invalid argument 1"},
        {"", "s", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ArgumentMismatch(row.expected, row.actual), row.refusal)
            << row.expected << " given " << row.actual;
    }
    EXPECT_EQ(CompleteTypes("a{sa{sv}}(oao)q"),
              (std::vector<std::string_view>{"a{sa{sv}}", "(oao)", "q"}));
}

TEST(DeviceSizes, ParseSizeTextTakesBytesAndBinaryUnits) {
    const struct {
        const char* text;
        std::uint64_t bytes;
    } accepted[] = {
        {"0", 0},           {"512", 512},           {"512B", 512},   {"4K", 4096},
        {"4KiB", 4096},     {"512M", 512ull << 20}, {"2G", 2 * GiB}, {"2GiB", 2 * GiB},
        {"1T", 1ull << 40}, {"1TiB", 1ull << 40},
    };
    for (const auto& row : accepted) {
        EXPECT_EQ(ParseSizeText(row.text), row.bytes) << row.text;
    }
    for (const char* refused :
         {"", "G", "-1", "1.5G", "1 G", "1GB", "1g", "20000000T", "99999999999999999999"}) {
        EXPECT_THROW(ParseSizeText(refused), std::invalid_argument) << refused;
    }
}

TEST(DeviceSizes, DeviceListAndAssignmentsSetSizesOthersStayAtOneGiB) {
    DeviceCatalog catalog;
    std::istringstream list("# sizes\n/dev/vdb 512MiB\n\n  /dev/vdc   4G  \n/dev/vdd 2G #big\n");
    LoadDeviceList(list, catalog);
    AddDeviceAssignment("/dev/odd=name=2G", catalog);

    EXPECT_EQ(catalog.SizeOf("/dev/vdb"), 512ull << 20);
    EXPECT_EQ(catalog.SizeOf("/dev/vdc"), 4 * GiB);
    EXPECT_EQ(catalog.SizeOf("/dev/vdd"), 2 * GiB);
    EXPECT_EQ(catalog.SizeOf("/dev/odd=name"), 2 * GiB);
    EXPECT_EQ(catalog.SizeOf("/dev/elsewhere"), GiB);

    for (const char* bad :
         {"/dev/vdb\n", "/dev/vdb 1G extra\n", "/dev/vdb lots\n", "/dev/vdb # 1G\n"}) {
        std::istringstream input(std::string("# fine\n") + bad);
        try {
            LoadDeviceList(input, catalog);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("line 2: ")) << error.what();
        }
    }
    EXPECT_THROW(AddDeviceAssignment("/dev/vdb", catalog), std::invalid_argument);
    EXPECT_THROW(AddDeviceAssignment("=1G", catalog), std::invalid_argument);
}

TEST(PopulateSpecs, ParseTakesThreeCountsAndRefusesWhatCannotBeBuilt) {
    const PopulateSpec spec = ParsePopulateSpec("3:10:2");
    EXPECT_EQ(spec.pools, 3u);
    EXPECT_EQ(spec.filesystemsPerPool, 10u);
    EXPECT_EQ(spec.blockDevsPerPool, 2u);
    EXPECT_EQ(ParsePopulateSpec("0:0:0").pools, 0u);
    for (const char* refused : {"", "1:2", "1:2:3:4", "1::2", "a:1:1", "1:1:-1", "2:5:0",
                                "1000:1000:1000", "4294967296:1:1"}) {
        EXPECT_THROW(ParsePopulateSpec(refused), std::invalid_argument) << refused;
    }
    // The most that one GetManagedObjects reply carries on a system bus; see the wire test.
    EXPECT_EQ(ParsePopulateSpec("1:0:59999").blockDevsPerPool, 59999u);
    EXPECT_THROW(ParsePopulateSpec("1:0:60000"), std::invalid_argument);
    EXPECT_THROW(ParsePopulateSpec("2000:40:10"), std::invalid_argument);
}

using Population = SimModelFixture;

TEST_F(Population, CreatesPoolAfterPoolNumberedAsAClientWould) {
    SimModel model(MakeSettings());
    Populate(model, ParsePopulateSpec("2:3:2"));

    ASSERT_EQ(model.Objects().size(), 2u * (1 + 3 + 2));
    for (ObjectNumber first : {ObjectNumber{1}, ObjectNumber{7}}) {
        EXPECT_EQ(model.Objects().at(first), ObjectKind::Pool);
        EXPECT_EQ(model.Objects().at(first + 1), ObjectKind::BlockDev);
        EXPECT_EQ(model.Objects().at(first + 2), ObjectKind::BlockDev);
        EXPECT_EQ(model.Objects().at(first + 3), ObjectKind::Filesystem);
        EXPECT_EQ(model.Objects().at(first + 5), ObjectKind::Filesystem);
    }
    EXPECT_EQ(model.FindPool(7)->name, "pool2");
    EXPECT_EQ(model.FindBlockDev(9)->devnode, "/dev/sim/pool2-disk2");
    EXPECT_EQ(model.FindFilesystem(12)->name, "fs3");
}

TEST_F(Population, ReportsTheModelsRefusal) {
    SimModel::Settings settings = MakeSettings();
    settings.devices.SetSize("/dev/sim/pool2-disk1", 1024);
    SimModel model(std::move(settings));

    EXPECT_THROW(Populate(model, ParsePopulateSpec("2:0:1")), std::runtime_error);
}

}  // namespace
}  // namespace PoolbridgeSim::Testing
