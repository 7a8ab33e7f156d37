// SPDX-License-Identifier: MIT
// How long the client waits: --timeout in seconds, and STRATIS_DBUS_TIMEOUT in milliseconds as
// the daemon's own command-line tool reads it (Python's int(), from -1 to 2^30 - 1).
#include <gtest/gtest.h>

#include "CallTimeout.h"
#include "Failure.h"

namespace PoolbridgeCli {
namespace {

TEST(CallTimeout, EnvironmentValueReadAsTheDaemonsToolReadsIt) {
    struct Case {
        const char* text;
        std::optional<int> ms;
    };
    const Case cases[] = {
        {"5000", 5000},
        {"0", 0},
        {"-1", -1},
        {"+250", 250},
        {" 300\n", 300},
        {"1_000", 1000},
        {"1073741823", 1073741823},
        {"1073741824", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-2", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"1__0", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseStratisDbusTimeout(c.text), c.ms) << '"' << c.text << '"';
    }
}

TEST(CallTimeout, OptionIsSecondsWithDecimals) {
    EXPECT_EQ(ParseTimeoutSeconds("300"), 300000);
    EXPECT_EQ(ParseTimeoutSeconds("0.5"), 500);
    EXPECT_EQ(ParseTimeoutSeconds("0"), 0);
    EXPECT_EQ(ParseTimeoutSeconds("1073741.823"), 1073741823);
    for (const char* text : {"", ".", "-1", "1.2.3", "1e3", "1073741.824", " 5", "five"}) {
        EXPECT_EQ(ParseTimeoutSeconds(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(CallTimeout, OptionWinsAndRefusalsAreUsageErrors) {
    EXPECT_EQ(CallTimeoutMs(std::nullopt, nullptr), std::nullopt);
    EXPECT_EQ(CallTimeoutMs(std::nullopt, "-1"), -1);
    EXPECT_EQ(CallTimeoutMs(std::string("2"), "not a number"), 2000);
    for (auto call : {+[] { CallTimeoutMs(std::nullopt, "soon"); },
                      +[] { CallTimeoutMs(std::string("soon"), nullptr); }}) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(ExitCodeOf(failure.kind), ExitCode::Usage);
        }
    }
}

}  // namespace
}  // namespace PoolbridgeCli
