// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "StratisNames.h"

// Pools, filesystems and block devices are "<manager path>/N"; N comes from one counter that
// starts at the generation's first number.
namespace PoolbridgeSim {

using ObjectNumber = std::uint64_t;

class ObjectNaming {
  public:
    explicit ObjectNaming(ApiGeneration generation);

    std::string_view ManagerPath() const { return managerPath_; }
    ObjectNumber FirstNumber() const { return firstNumber_; }

    std::string PathOf(ObjectNumber number) const;

    // The number of a path "<manager path>/N" with N a decimal number without leading zeros,
    // not below the first number; nothing for every other text, the manager's own path included.
    std::optional<ObjectNumber> NumberOf(std::string_view path) const;

  private:
    std::string_view managerPath_;
    ObjectNumber firstNumber_;
};

// The same for the 1.x API: "/org/storage/stratis1/N", N from 1.
std::string ObjectPathOf(ObjectNumber number);
std::optional<ObjectNumber> ObjectNumberOf(std::string_view path);

}  // namespace PoolbridgeSim
