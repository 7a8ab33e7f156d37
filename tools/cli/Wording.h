// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace PoolbridgeCli {

inline std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// "1 device", "2 devices".
inline std::string Counted(size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace PoolbridgeCli
