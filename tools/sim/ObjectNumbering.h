#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Pools, filesystems and block devices are "/org/storage/stratis1/N"; N comes from one counter.
namespace PoolbridgeSim {

using ObjectNumber = std::uint64_t;

std::string ObjectPathOf(ObjectNumber number);

// The number of a path of the form "/org/storage/stratis1/N" with N a decimal number without
// leading zeros; nothing for every other text, the manager's own path included.
std::optional<ObjectNumber> ObjectNumberOf(std::string_view path);

}  // namespace PoolbridgeSim
