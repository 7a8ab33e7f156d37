// SPDX-License-Identifier: MIT
#include "ArgumentCheck.h"

namespace PoolbridgeSim {
namespace {

// The position after the complete type that starts at `position`; the end of the text for a
// truncated signature.
std::size_t EndOfCompleteType(std::string_view signature, std::size_t position) {
    if (position >= signature.size()) {
        return signature.size();
    }
    const char code = signature[position];
    if (code == 'a') {
        return EndOfCompleteType(signature, position + 1);
    }
    if (code != '(' && code != '{') {
        return position + 1;
    }
    const char closing = code == '(' ? ')' : '}';
    position += 1;
    while (position < signature.size() && signature[position] != closing) {
        position = EndOfCompleteType(signature, position);
    }
    return position < signature.size() ? position + 1 : signature.size();
}

}  // namespace

std::vector<std::string_view> CompleteTypes(std::string_view signature) {
    std::vector<std::string_view> types;
    std::size_t position = 0;
    while (position < signature.size()) {
        const std::size_t end = EndOfCompleteType(signature, position);
        types.push_back(signature.substr(position, end - position));
        position = end;
    }
    return types;
}

std::optional<std::string> ArgumentMismatch(std::string_view expected, std::string_view actual) {
    const std::vector<std::string_view> wanted = CompleteTypes(expected);
    const std::vector<std::string_view> given = CompleteTypes(actual);
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        if (index >= given.size()) {
            return "Not enough arguments";
        }
        if (given[index] != wanted[index]) {
            return "Invalid argument " + std::to_string(index);
        }
    }
    return std::nullopt;
}

}  // namespace PoolbridgeSim
