// SPDX-License-Identifier: MIT
#include "common/Guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "poolbridge/StratisClient.h"

namespace {

using Common::Guid;

bool SameGuid(const Guid& a, const Guid& b) {
    return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}

bool IsZero(const Guid& guid) {
    return SameGuid(guid, Guid{});
}

std::string Dashed(const std::string& uuid) {
    return uuid.substr(0, 8) + "-" + uuid.substr(8, 4) + "-" + uuid.substr(12, 4) + "-" +
           uuid.substr(16, 4) + "-" + uuid.substr(20);
}

const std::string MixedCase = "0123456789abcdef0123456789ABCDEF";

TEST(ConvertStratisUuidTest, ReadsMixedCaseDigitsIntoTheFields) {
    const Guid guid = DuravOd::ConvertStratisUuid(MixedCase);

    EXPECT_EQ(guid.data1, 0x01234567u);
    EXPECT_EQ(guid.data2, 0x89ABu);
    EXPECT_EQ(guid.data3, 0xCDEFu);
    const uint8_t data4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(guid.data4, data4, sizeof(data4)), 0);
    // The numeric fields are in host order: the structure, not the RFC 4122 byte string.
    const uint8_t firstBytes[4] = {0x67, 0x45, 0x23, 0x01};
    EXPECT_EQ(std::memcmp(&guid, firstBytes, sizeof(firstBytes)), 0);
}

TEST(ConvertStratisUuidTest, WrongLengthGivesZeroGuid) {
    for (const std::string& uuid :
         {std::string(), MixedCase.substr(0, 31), MixedCase + "0", Dashed(MixedCase)}) {
        SCOPED_TRACE(uuid);
        EXPECT_TRUE(IsZero(DuravOd::ConvertStratisUuid(uuid)));
    }
}

// A non-digit anywhere but in the last position cuts a field short in front of a dash or
// leaves a field without digits. In the last position the last byte keeps its one digit.
TEST(ConvertStratisUuidTest, NonDigitFailsExceptInTheLastPosition) {
    const std::string ones(32, '1');
    for (size_t position = 0; position < 31; ++position) {
        std::string uuid = ones;
        uuid[position] = 'g';
        SCOPED_TRACE(uuid);
        EXPECT_TRUE(IsZero(DuravOd::ConvertStratisUuid(uuid)));
    }
    std::string uuid = ones;
    uuid[31] = 'g';
    const Guid guid = DuravOd::ConvertStratisUuid(uuid);
    EXPECT_EQ(guid.data1, 0x11111111u);
    EXPECT_EQ(guid.data4[6], 0x11);
    EXPECT_EQ(guid.data4[7], 0x01);
}

TEST(ConvertStratisUuidTest, BlankAtStartOfGroupIsSkipped) {
    std::string uuid = MixedCase;
    uuid[8] = ' ';
    const Guid guid = DuravOd::ConvertStratisUuid(uuid);
    EXPECT_EQ(guid.data1, 0x01234567u);
    EXPECT_EQ(guid.data2, 0x9ABu);
    EXPECT_EQ(guid.data3, 0xCDEFu);
}

TEST(ConvertStratisUuidTest, AllZeroDigitsConvertToTheZeroGuid) {
    const std::string zeros(32, '0');
    Guid parsed;
    std::memset(&parsed, 0xA5, sizeof(parsed));

    EXPECT_TRUE(Common::ParseGuid(parsed, Dashed(zeros).c_str()));
    EXPECT_TRUE(IsZero(parsed));
    EXPECT_TRUE(IsZero(DuravOd::ConvertStratisUuid(zeros)));
}

TEST(ParseGuidTest, DashedFormGivesTheSameGuidAsTheConversion) {
    Guid parsed{};
    ASSERT_TRUE(Common::ParseGuid(parsed, Dashed(MixedCase).c_str()));
    EXPECT_TRUE(SameGuid(parsed, DuravOd::ConvertStratisUuid(MixedCase)));
}

TEST(ParseGuidTest, FailureLeavesOutputUntouched) {
    Guid out;
    std::memset(&out, 0xA5, sizeof(out));
    const Guid before = out;

    EXPECT_FALSE(Common::ParseGuid(out, "01234567-89ab-cdef-0123-4567"));
    EXPECT_FALSE(Common::ParseGuid(out, "01234567_89ab-cdef-0123-456789abcdef"));
    EXPECT_FALSE(Common::ParseGuid(out, ""));
    EXPECT_TRUE(SameGuid(out, before));
}

}  // namespace
