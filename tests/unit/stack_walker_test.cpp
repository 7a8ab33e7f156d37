// SPDX-License-Identifier: MIT
#include "common/StackWalker.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/StackRow.h"

namespace {

std::string Pad(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string RowOf(std::string line) {
    char row[4096];
    Common::FormatStackRow(line.data(), row, sizeof(row));
    return row;
}

struct RowCase {
    const char* name;
    std::string line;
    std::string row;
};

const RowCase RowCases[] = {
    {"ModuleMangledSymbolAndOffset", "/opt/lib/libx.so(_ZN3foo3barEv+0x1a) [0x7f0000001234]",
     Pad("/opt/lib/libx.so", 30) + " ( " + Pad("foo::bar()", 40) + "  + " + Pad("0x1a", 6) +
         ")  [0x7f0000001234]"},
    {"OnlyPlusAndOffset", "./app(+0x11d9) [0x55d0c0a011d9]",
     Pad("./app", 30) + " ( " + std::string(40, ' ') + "  + " + Pad("0x11d9", 6) +
         ")  [0x55d0c0a011d9]"},
    {"PlainCNameStaysUnchanged", "/lib/libc.so.6(__libc_start_main+0x85) [0x7f00000abc85]",
     Pad("/lib/libc.so.6", 30) + " ( " + Pad("__libc_start_main", 40) + "  + " + Pad("0x85", 6) +
         ")  [0x7f00000abc85]"},
    {"SymbolWithoutOffset", "/lib/x.so(_Z1fv) [0x10]",
     Pad("/lib/x.so", 30) + " ( " + Pad("f()", 40) + "    " + Pad("", 6) + ")  [0x10]"},
    {"NoParentheses", "[0x7f0000001234]", Pad("[0x7f0000001234]", 40)},
    {"CloseBeforeOpen", "odd)name(x", Pad("odd)name(x", 40)},
    {"EmptyLine", "", std::string(40, ' ')},
    {"LongLineIsCutTo4095", std::string(5000, 'm'), std::string(4095, 'm')},
};

void PrintTo(const RowCase& c, std::ostream* out) {
    *out << c.name;
}

class StackRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(StackRowTest, FormatsBacktraceLine) {
    EXPECT_EQ(RowOf(GetParam().line), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Lines, StackRowTest, ::testing::ValuesIn(RowCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WalkRecord {
    std::vector<unsigned> indexes;
    std::vector<std::string> rows;
    unsigned stopAt = ~0u;
};

bool RecordRow(unsigned index, const char* row, void* userData) {
    auto& record = *static_cast<WalkRecord*>(userData);
    record.indexes.push_back(index);
    record.rows.emplace_back(row);
    return index != record.stopAt;
}

// Walks from `depth` nested frames down, so the stack is deeper than any limit used here.
[[gnu::noinline]] bool WalkAtDepth(unsigned depth, Common::StackWalker& walker) {
    const bool result = depth == 0 ? walker.Walk() : WalkAtDepth(depth - 1, walker);
    __asm__ volatile("" ::: "memory");
    return result;
}

std::vector<unsigned> Sequence(unsigned count) {
    std::vector<unsigned> indexes(count);
    for (unsigned i = 0; i < count; ++i) {
        indexes[i] = i;
    }
    return indexes;
}

TEST(StackWalkerTest, CallbackReturningFalseStopsTheWalk) {
    WalkRecord record;
    record.stopAt = 3;
    Common::StackWalker walker{32, RecordRow, &record};

    EXPECT_FALSE(WalkAtDepth(40, walker));
    EXPECT_EQ(record.indexes, Sequence(4));
}

TEST(StackWalkerTest, DeepStackGivesExactlyMaxFramesRows) {
    WalkRecord record;
    Common::StackWalker walker{32, RecordRow, &record};

    EXPECT_TRUE(WalkAtDepth(40, walker));
    EXPECT_EQ(record.indexes, Sequence(32));
    for (const std::string& row : record.rows) {
        EXPECT_NE(row.find("[0x"), std::string::npos) << row;
    }
}

TEST(StackWalkerTest, NoFramesMeansNoCallback) {
    WalkRecord record;
    Common::StackWalker walker{0, RecordRow, &record};

    EXPECT_FALSE(walker.Walk());
    EXPECT_TRUE(record.indexes.empty());
}

}  // namespace
