// SPDX-License-Identifier: MIT
// The property values that Properties Get/GetAll and GetManagedObjects report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "ObjectProperties.h"
#include "SimModelFixture.h"

namespace PoolbridgeSim::Testing {
namespace {

class Properties : public SimModelFixture {
  protected:
    // The value of property `name` of the object at `path`.
    PropertyValue ValueOf(const std::string& path, const std::string& name) const {
        const auto kind = model_.KindOf(path);
        EXPECT_TRUE(kind) << path;
        const auto schema = PropertySchema(*kind);
        const auto values = PropertyValues(model_, path);
        for (std::size_t index = 0; index < schema.size(); ++index) {
            if (schema[index].name == name) {
                return values.at(index);
            }
        }
        ADD_FAILURE() << "no property " << name << " at " << path;
        return std::string();
    }

    std::string TextOf(const std::string& path, const std::string& name) const {
        return std::get<std::string>(ValueOf(path, name));
    }
};

bool IsLowercaseHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

char TypeCodeOf(const PropertyValue& value) {
    return std::visit(
        [](const auto& basic) {
            using Basic = std::decay_t<decltype(basic)>;
            if constexpr (std::is_same_v<Basic, std::string>) {
                return 's';
            } else if constexpr (std::is_same_v<Basic, ObjectPathValue>) {
                return 'o';
            } else if constexpr (std::is_same_v<Basic, std::uint16_t>) {
                return 'q';
            } else {
                return 't';
            }
        },
        value);
}

TEST_F(Properties, EveryValueHasTheTypeItsSchemaDeclares) {
    const std::string filesystem = NewFilesystem(existingPath_, "fs");
    model_.AddCacheDevs(existingPath_, {"/dev/c"});
    for (const std::string& path : {std::string(ManagerPath), existingPath_, filesystem,
                                    std::string("/org/storage/stratis1/2")}) {
        SCOPED_TRACE(path);
        const auto schema = PropertySchema(*model_.KindOf(path));
        const auto values = PropertyValues(model_, path);
        ASSERT_EQ(values.size(), schema.size());
        for (std::size_t index = 0; index < schema.size(); ++index) {
            EXPECT_EQ(std::string(1, TypeCodeOf(values[index])), schema[index].signature)
                << schema[index].name;
        }
    }
}

TEST_F(Properties, UuidsAre32DistinctLowercaseHexDigits) {
    const std::string filesystem = NewFilesystem(existingPath_, "fs");
    const std::string uuids[] = {TextOf(existingPath_, "Uuid"),
                                 TextOf("/org/storage/stratis1/2", "Uuid"),
                                 TextOf(filesystem, "Uuid")};
    for (const std::string& uuid : uuids) {
        EXPECT_EQ(uuid.size(), 32u) << uuid;
        EXPECT_TRUE(std::all_of(uuid.begin(), uuid.end(), IsLowercaseHexDigit)) << uuid;
    }
    EXPECT_NE(uuids[0], uuids[1]);
    EXPECT_NE(uuids[1], uuids[2]);
}

TEST_F(Properties, SizesCountSectorsAndUsedCountsBytes) {
    const std::string pool = NewPool("sized", {"/dev/big", "/dev/a"});
    EXPECT_EQ(TextOf(pool, "TotalPhysicalSize"), "6291456") << "2 GiB + 1 GiB";
    EXPECT_EQ(TextOf(pool, "TotalPhysicalUsed"), "0") << "a fresh pool";
    EXPECT_EQ(TextOf("/org/storage/stratis1/2", "TotalPhysicalSize"), "2097152") << "1 GiB";

    const std::string filesystem = NewFilesystem(pool, "fs");
    EXPECT_EQ(TextOf(filesystem, "Used"), std::to_string(SimModel::FilesystemUsedBytes));
    EXPECT_EQ(TextOf(pool, "TotalPhysicalUsed"),
              std::to_string(SimModel::FilesystemUsedBytes / 512));
}

TEST_F(Properties, FilesystemReportsItsPoolDevnodeAndCreationTime) {
    const std::string filesystem = NewFilesystem(existingPath_, "fs");

    EXPECT_EQ(std::get<ObjectPathValue>(ValueOf(filesystem, "Pool")).path, existingPath_);
    EXPECT_EQ(TextOf(filesystem, "Devnode"), "/stratis/existing/fs");
    EXPECT_EQ(TextOf(filesystem, "Created"), "2019-10-02T15:49:56Z");

    model_.SetPoolName(existingPath_, "renamed");
    EXPECT_EQ(TextOf(filesystem, "Devnode"), "/stratis/renamed/fs");
}

TEST_F(Properties, BlockDeviceReportsItsDeviceTierStateAndTimes) {
    model_.AddCacheDevs(existingPath_, {"/dev/c"});
    const std::string data = "/org/storage/stratis1/2";
    const std::string cache = "/org/storage/stratis1/3";

    EXPECT_EQ(TextOf(data, "Devnode"), "/dev/taken");
    EXPECT_EQ(std::get<ObjectPathValue>(ValueOf(data, "Pool")).path, existingPath_);
    EXPECT_EQ(std::get<std::uint16_t>(ValueOf(data, "Tier")), 0);
    EXPECT_EQ(std::get<std::uint16_t>(ValueOf(cache, "Tier")), 1);
    EXPECT_EQ(std::get<std::uint16_t>(ValueOf(data, "State")), 4) << "InUse";
    EXPECT_EQ(std::get<std::uint64_t>(ValueOf(data, "InitializationTime")),
              static_cast<std::uint64_t>(FixedClock));
}

TEST_F(Properties, ManagerReportsVersionAndPoolItsStates) {
    EXPECT_EQ(TextOf(ManagerPath, "Version"), "1.0.6");
    EXPECT_EQ(TextOf(existingPath_, "Name"), "existing");
    EXPECT_EQ(std::get<std::uint16_t>(ValueOf(existingPath_, "State")), 2) << "Running";
    EXPECT_EQ(std::get<std::uint16_t>(ValueOf(existingPath_, "ExtendState")), 2) << "Good";
    EXPECT_EQ(std::get<std::uint16_t>(ValueOf(existingPath_, "SpaceState")), 1) << "Good";
}

TEST_F(Properties, NothingIsReportedForAPathWithoutObject) {
    EXPECT_TRUE(PropertyValues(model_, "/org/storage/stratis1/99").empty());
    EXPECT_TRUE(PropertyValues(model_, "/elsewhere").empty());
}

}  // namespace
}  // namespace PoolbridgeSim::Testing
