// SPDX-License-Identifier: MIT
// Terminal tables and the escaping of text that reaches a terminal.
#include <gtest/gtest.h>

#include <sstream>

#include "Table.h"
#include "TerminalText.h"

namespace PoolbridgeCli {
namespace {

std::string Rendered(const Table& table) {
    std::ostringstream out;
    table.Render(out);
    return out.str();
}

TEST(Table, AlignsColumnsWithoutTrailingBlanks) {
    Table table({{"Name"}, {"Size", Align::Right}, {"Note"}});
    table.AddRow({"pool-with-long-name", "1 GiB", "x"});
    table.AddRow({"p", "512 B", ""});
    table.AddRow({"short"});
    EXPECT_EQ(Rendered(table),
              "Name                  Size  Note\n"
              "pool-with-long-name  1 GiB  x\n"
              "p                    512 B\n"
              "short\n");
}

TEST(Table, HeaderAloneForNoRows) {
    Table table({{"Pool"}, {"Name"}});
    EXPECT_EQ(Rendered(table), "Pool  Name\n");
}

TEST(Table, MultibyteCharactersTakeOneColumn) {
    Table table({{"Name"}, {"X"}});
    table.AddRow({"größe", "1"});
    table.AddRow({"abcdef", "2"});
    EXPECT_EQ(Rendered(table),
              "Name    X\n"
              "größe   1\n"
              "abcdef  2\n");
}

// A terminal gives CJK characters and most emoji two columns and a combining accent none.
TEST(Table, WideAndCombiningCharactersKeepColumnsAligned) {
    Table table({{"Name"}, {"X"}});
    table.AddRow({"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "1"});  // three CJK ideographs
    table.AddRow({"disk \xf0\x9f\x92\xbe", "2"});                 // floppy disk emoji
    table.AddRow({"cafe\xcc\x81", "3"});                          // e, combining acute
    table.AddRow({"abcdefg", "4"});
    EXPECT_EQ(Rendered(table),
              "Name     X\n"
              "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e   1\n"
              "disk \xf0\x9f\x92\xbe  2\n"
              "cafe\xcc\x81     3\n"
              "abcdefg  4\n");
    EXPECT_EQ(DisplayWidth("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), 6u);
}

TEST(Table, CellsAreEscaped) {
    Table table({{"Name"}, {"X"}});
    table.AddRow({"a\x1b[2Jb", "1"});
    EXPECT_EQ(Rendered(table),
              "Name       X\n"
              "a\\x1b[2Jb  1\n");
}

struct EscapeCase {
    const char* text;
    const char* safe;
};

TEST(TerminalText, ControlsAndBrokenUtf8AreEscaped) {
    const EscapeCase cases[] = {
        {"plain /dev/sdb", "plain /dev/sdb"},
        {"tab\there", "tab\\x09here"},
        {"new\nline", "new\\x0aline"},
        {"bell\a", "bell\\x07"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xc2\\x9b31m"},                  // CSI as a C1 control
        {"nbsp \xc2\xa0.", "nbsp \xc2\xa0."},  // first character after the C1 range
        {"euro \xe2\x82\xac", "euro \xe2\x82\xac"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"lone \x80", "lone \\x80"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"past max \xf4\x90\x80\x80", "past max \\xf4\\x90\\x80\\x80"},
        {"emoji \xf0\x9f\x92\xbe", "emoji \xf0\x9f\x92\xbe"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(TerminalSafe(c.text), c.safe);
    }
    EXPECT_EQ(TerminalSafe(std::string_view("nul\0x", 5)), "nul\\x00x");
}

// A right-to-left override shows "tank\u202egpj.exe" as "tankexe.jpg"; zero-width and other
// format characters make two different names look the same.
TEST(TerminalText, InvisibleFormatCharactersAreEscaped) {
    const EscapeCase cases[] = {
        {"tank\xe2\x80\xaegpj", "tank\\u202egpj"},  // right-to-left override
        {"a\xe2\x80\xaa"
         "b",
         "a\\u202ab"},  // left-to-right embedding, first
        {"a\xe2\x81\xa6"
         "b\xe2\x81\xa9",
         "a\\u2066b\\u2069"},  // isolate and its end
        {"a\xe2\x81\xa5"
         "b",
         "a\xe2\x81\xa5"
         "b"},                                // unassigned U+2065 stays
        {"zw\xe2\x80\x8bsp", "zw\\u200bsp"},  // zero-width space
        {"rlm\xe2\x80\x8f", "rlm\\u200f"},    // right-to-left mark
        {"bom\xef\xbb\xbf", "bom\\ufeff"},    // zero-width no-break space
        {"soft\xc2\xadhyphen", "soft\\u00adhyphen"},
        {"line\xe2\x80\xa8sep", "line\\u2028sep"},
        {"tag\xf3\xa0\x80\x81", "tag\\U000e0001"},  // language tag
        {"cafe\xcc\x81", "cafe\xcc\x81"},           // combining marks stay
        {"\xe2\x80\x9cquoted\xe2\x80\x9d", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(TerminalSafe(c.text), c.safe) << c.text;
    }
}

}  // namespace
}  // namespace PoolbridgeCli
