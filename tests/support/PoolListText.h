// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "poolbridge/StratisConfig.h"

namespace TestSupport {

// One line per record with every field, so that a mismatch in a test shows which field differs.
std::string DescribePools(const std::vector<DuravOd::StratisPool>& pools);

}  // namespace TestSupport
