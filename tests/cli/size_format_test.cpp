// SPDX-License-Identifier: MIT
// Size texts from the daemon to bytes, and bytes to binary units.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "SizeFormat.h"

namespace PoolbridgeCli {
namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t GiB = KiB * KiB * KiB;
constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();

struct ParseCase {
    const char* text;
    std::optional<uint64_t> sectorsAsBytes;
};

TEST(SizeFormat, SectorTextsBecomeBytesOrUnknown) {
    const ParseCase cases[] = {
        {"2097152", GiB},
        {"0", 0},
        {"007", 7 * 512},
        {"36028797018963967", 36028797018963967ull * 512},  // the largest that fits
        {"36028797018963968", std::nullopt},                // times 512 is past 64 bits
        {"18446744073709551616", std::nullopt},             // past 64 bits already
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1GiB", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(BytesFromSectors(c.text), c.sectorsAsBytes) << '"' << c.text << '"';
    }
    EXPECT_EQ(BytesFromBytes("10485760"), 10485760u);
    EXPECT_EQ(BytesFromBytes("18446744073709551615"), Max);
    EXPECT_EQ(BytesFromBytes("1.5"), std::nullopt);
}

TEST(SizeFormat, FreeIsTotalLessUsedWhenBothAreKnown) {
    EXPECT_EQ(FreeBytes(10, 3), 7u);
    EXPECT_EQ(FreeBytes(10, 10), 0u);
    EXPECT_EQ(FreeBytes(3, 10), std::nullopt);
    EXPECT_EQ(FreeBytes(std::nullopt, 1), std::nullopt);
    EXPECT_EQ(FreeBytes(1, std::nullopt), std::nullopt);
}

struct FormatCase {
    std::optional<uint64_t> bytes;
    const char* shown;
};

TEST(SizeFormat, BinaryUnits) {
    const FormatCase cases[] = {
        {std::nullopt, "?"},
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {KiB, "1 KiB"},
        {1536, "1.50 KiB"},
        {GiB, "1 GiB"},
        {2 * GiB, "2 GiB"},
        {GiB + GiB / 4, "1.25 GiB"},
        {GiB - 1, "1.00 GiB"},  // rounds up into the next unit, never "1024.00 MiB"
        {1024 * 1024 * GiB, "1 PiB"},
        {Max, "16.00 EiB"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatBinarySize(c.bytes), c.shown);
    }
}

}  // namespace
}  // namespace PoolbridgeCli
