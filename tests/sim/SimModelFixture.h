// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimModel.h"

namespace PoolbridgeSim::Testing {

// `text` with `token` replaced by the UUID of the pool at `poolPath`.
inline std::string WithUuid(std::string text, const std::string& token, const SimModel& model,
                            const std::string& poolPath) {
    if (const auto at = text.find(token); at != std::string::npos) {
        text.replace(at, token.size(), model.FindPool(*ObjectNumberOf(poolPath))->uuid);
    }
    return text;
}

// 2019-10-02T15:49:56Z
inline constexpr std::int64_t FixedClock = 1570031396;

// A model with a fixed clock and seed, two sized devices ("/dev/small" of 512 MiB and
// "/dev/big" of 2 GiB; every other path is 1 GiB), and one pool "existing" at
// "/org/storage/stratis1/1" on "/dev/taken" (block device 2) with no filesystem.
class SimModelFixture : public ::testing::Test {
  protected:
    SimModelFixture() : model_(MakeSettings()) {
        existingPath_ = model_.CreatePool("existing", {}, {"/dev/taken"}).value.poolPath;
    }

    static SimModel::Settings MakeSettings() {
        SimModel::Settings settings;
        settings.devices.SetSize("/dev/small", 512 * (std::uint64_t{1} << 20));
        settings.devices.SetSize("/dev/big", 2 * GiB);
        settings.seed = 42;
        settings.clock = [] { return FixedClock; };
        return settings;
    }

    // A new pool on `devices`, which must succeed.
    std::string NewPool(const std::string& name, const std::vector<std::string>& devices) {
        auto created = model_.CreatePool(name, {}, devices);
        EXPECT_EQ(created.returnCode, ReturnCode::Ok) << created.message;
        return created.value.poolPath;
    }

    // A new filesystem in `poolPath`, which must succeed.
    std::string NewFilesystem(const std::string& poolPath, const std::string& name) {
        auto created = model_.CreateFilesystems(poolPath, {name});
        EXPECT_EQ(created.returnCode, ReturnCode::Ok) << created.message;
        return created.value.empty() ? std::string() : created.value.front().path;
    }

    SimModel model_;
    std::string existingPath_;
};

}  // namespace PoolbridgeSim::Testing
