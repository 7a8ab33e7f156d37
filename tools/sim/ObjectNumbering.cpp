#include "ObjectNumbering.h"

#include <charconv>

#include "StratisNames.h"

namespace PoolbridgeSim {

std::string ObjectPathOf(ObjectNumber number) {
    return std::string(kManagerPath) + "/" + std::to_string(number);
}

std::optional<ObjectNumber> ObjectNumberOf(std::string_view path) {
    const std::string_view prefix = kManagerPath;
    if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix ||
        path[prefix.size()] != '/') {
        return std::nullopt;
    }
    const std::string_view digits = path.substr(prefix.size() + 1);
    if (digits.front() == '0') {
        return std::nullopt;
    }
    ObjectNumber number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace PoolbridgeSim
