// SPDX-License-Identifier: MIT
#include "ObjectNumbering.h"

#include <charconv>

namespace PoolbridgeSim {

ObjectNaming::ObjectNaming(ApiGeneration generation)
    : managerPath_(NamesOf(generation).managerPath),
      firstNumber_(NamesOf(generation).firstObjectNumber) {}

std::string ObjectNaming::PathOf(ObjectNumber number) const {
    return std::string(managerPath_) + "/" + std::to_string(number);
}

std::optional<ObjectNumber> ObjectNaming::NumberOf(std::string_view path) const {
    const std::string_view prefix = managerPath_;
    if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix ||
        path[prefix.size()] != '/') {
        return std::nullopt;
    }
    const std::string_view digits = path.substr(prefix.size() + 1);
    if (digits.front() == '0' && digits.size() > 1) {
        return std::nullopt;
    }
    ObjectNumber number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < firstNumber_) {
        return std::nullopt;
    }
    return number;
}

std::string ObjectPathOf(ObjectNumber number) {
    return ObjectNaming(ApiGeneration::V1).PathOf(number);
}

std::optional<ObjectNumber> ObjectNumberOf(std::string_view path) {
    return ObjectNaming(ApiGeneration::V1).NumberOf(path);
}

}  // namespace PoolbridgeSim
