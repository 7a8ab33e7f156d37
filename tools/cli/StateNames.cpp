// SPDX-License-Identifier: MIT
#include "StateNames.h"

#include <string_view>

#include "poolbridge/StratisDetails.h"

namespace PoolbridgeCli {
namespace {

constexpr std::string_view WarningMarker = "! ";
constexpr std::string_view NotReported = "-";

std::string NameOf(uint16_t state, std::initializer_list<const char*> names, uint16_t first) {
    if (state >= first && static_cast<size_t>(state - first) < names.size()) {
        return names.begin()[state - first];
    }
    return "state-" + std::to_string(state);
}

template <typename Enum>
bool Is(const std::optional<uint16_t>& state, Enum expected) {
    return !state || *state == static_cast<uint16_t>(expected);
}

}  // namespace

std::string PoolStateName(uint16_t state) {
    return NameOf(
        state, {"initializing", "running", "read-only", "out-of-data-space", "failed", "stopping"},
        1);
}

std::string PoolExtendStateName(uint16_t state) {
    return NameOf(
        state, {"initializing", "good", "data-failed", "meta-failed", "meta-and-data-failed"}, 1);
}

std::string PoolSpaceStateName(uint16_t state) {
    return NameOf(state, {"good", "warn", "crit"}, 1);
}

std::string BlockdevStateName(uint16_t state) {
    return NameOf(state, {"missing", "bad", "spare", "not-in-use", "in-use"}, 0);
}

bool PoolIsHealthy(const Pool& pool) {
    using DuravOd::StratisPoolExtendState;
    using DuravOd::StratisPoolSpaceState;
    using DuravOd::StratisPoolState;
    return Is(pool.State, StratisPoolState::Running) &&
           Is(pool.ExtendState, StratisPoolExtendState::Good) &&
           Is(pool.SpaceState, StratisPoolSpaceState::Good);
}

bool BlockdevIsHealthy(const Blockdev& blockdev) {
    using DuravOd::StratisBlockDevState;
    return !blockdev.State ||
           (*blockdev.State != static_cast<uint16_t>(StratisBlockDevState::Missing) &&
            *blockdev.State != static_cast<uint16_t>(StratisBlockDevState::Bad) &&
            *blockdev.State <= static_cast<uint16_t>(StratisBlockDevState::InUse));
}

std::string PoolStateText(const Pool& pool) {
    if (!pool.State && !pool.ExtendState && !pool.SpaceState) {
        return std::string(NotReported);
    }
    if (PoolIsHealthy(pool)) {
        return pool.State ? PoolStateName(*pool.State) : "good";
    }
    std::string text(WarningMarker);
    auto add = [&](const std::string& part) {
        text += (text.size() == WarningMarker.size() ? "" : ", ") + part;
    };
    if (pool.State) {
        add(PoolStateName(*pool.State));
    }
    if (!Is(pool.ExtendState, DuravOd::StratisPoolExtendState::Good)) {
        add("extend " + PoolExtendStateName(*pool.ExtendState));
    }
    if (!Is(pool.SpaceState, DuravOd::StratisPoolSpaceState::Good)) {
        add("space " + PoolSpaceStateName(*pool.SpaceState));
    }
    return text;
}

std::string BlockdevStateText(const Blockdev& blockdev) {
    if (!blockdev.State) {
        return std::string(NotReported);
    }
    std::string name = BlockdevStateName(*blockdev.State);
    return BlockdevIsHealthy(blockdev) ? name : std::string(WarningMarker) + name;
}

}  // namespace PoolbridgeCli
