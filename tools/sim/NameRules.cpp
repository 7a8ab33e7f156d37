// SPDX-License-Identifier: MIT
#include "NameRules.h"

#include <algorithm>
#include <cstddef>

namespace PoolbridgeSim {
namespace {

constexpr std::size_t MaximumNameBytes = 255;

bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::optional<std::string> NameProblem(std::string_view name) {
    if (name.empty()) {
        return "Name is empty";
    }
    if (name.size() > MaximumNameBytes) {
        return "Name is too long: " + std::to_string(name.size()) + " bytes, at most " +
               std::to_string(MaximumNameBytes);
    }
    if (name == "." || name == "..") {
        return "Name is . or ..";
    }
    if (name.find('/') != std::string_view::npos) {
        return "Name contains the path separator /";
    }
    if (std::any_of(name.begin(), name.end(), IsControlCharacter)) {
        return "Name contains a control character";
    }
    return std::nullopt;
}

}  // namespace PoolbridgeSim
