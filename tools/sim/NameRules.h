// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace PoolbridgeSim {

// Pool and filesystem names become part of the filesystem's device node
// "/stratis/<pool>/<filesystem>", so a name must be one harmless path component.
// Returns why the name is refused, or nothing when it is accepted.
std::optional<std::string> NameProblem(std::string_view name);

}  // namespace PoolbridgeSim
