// SPDX-License-Identifier: MIT
// The State columns: healthy states in words, anything else behind the warning marker.
#include <gtest/gtest.h>

#include "StateNames.h"

namespace PoolbridgeCli {
namespace {

TEST(StateNames, PoolStateColumn) {
    struct Case {
        std::optional<uint16_t> state;
        std::optional<uint16_t> extend;
        std::optional<uint16_t> space;
        const char* text;
        bool healthy;
    };
    const Case cases[] = {
        {2, 2, 1, "running", true},
        {std::nullopt, std::nullopt, std::nullopt, "-", true},  // 2.x and 3.x report none
        {3, 2, 1, "! read-only", false},
        {2, 2, 2, "! running, space warn", false},
        {2, 3, 3, "! running, extend data-failed, space crit", false},
        {5, std::nullopt, std::nullopt, "! failed", false},
        {9, 2, 1, "! state-9", false},
    };
    for (const Case& c : cases) {
        Pool pool;
        pool.State = c.state;
        pool.ExtendState = c.extend;
        pool.SpaceState = c.space;
        EXPECT_EQ(PoolStateText(pool), c.text);
        EXPECT_EQ(PoolIsHealthy(pool), c.healthy) << c.text;
    }
}

TEST(StateNames, BlockdevStateColumn) {
    struct Case {
        std::optional<uint16_t> state;
        const char* text;
        bool healthy;
    };
    const Case cases[] = {
        {4, "in-use", true},       {3, "not-in-use", true}, {2, "spare", true},
        {1, "! bad", false},       {0, "! missing", false}, {5, "! state-5", false},
        {std::nullopt, "-", true},
    };
    for (const Case& c : cases) {
        Blockdev blockdev;
        blockdev.State = c.state;
        EXPECT_EQ(BlockdevStateText(blockdev), c.text);
        EXPECT_EQ(BlockdevIsHealthy(blockdev), c.healthy) << c.text;
    }
}

}  // namespace
}  // namespace PoolbridgeCli
