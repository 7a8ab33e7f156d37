// SPDX-License-Identifier: MIT
#include "GuidFormat.h"

#include <fmt/format.h>

namespace PoolbridgeCli {
namespace {

constexpr size_t StratisUuidDigits = 32;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool IsStratisUuidText(std::string_view text) {
    if (text.size() != StratisUuidDigits) {
        return false;
    }
    for (char c : text) {
        if (!IsHexDigit(c)) {
            return false;
        }
    }
    return true;
}

std::string FormatGuid(const Common::Guid& guid) {
    const uint8_t* d = guid.data4;
    return fmt::format("{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                       guid.data1, guid.data2, guid.data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                       d[7]);
}

}  // namespace PoolbridgeCli
