// SPDX-License-Identifier: MIT
#include "SizeFormat.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

namespace PoolbridgeCli {
namespace {

constexpr const char* Units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
constexpr size_t UnitCount = sizeof Units / sizeof Units[0];
constexpr uint64_t UnitStep = 1024;

bool AllDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

}  // namespace

std::optional<uint64_t> ParseDecimalCount(std::string_view text) {
    if (!AllDigits(text)) {
        return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint64_t> BytesFromSectors(std::string_view sectors) {
    std::optional<uint64_t> count = ParseDecimalCount(sectors);
    if (!count || *count > std::numeric_limits<uint64_t>::max() / SectorBytes) {
        return std::nullopt;
    }
    return *count * SectorBytes;
}

std::optional<uint64_t> BytesFromBytes(std::string_view bytes) {
    return ParseDecimalCount(bytes);
}

std::optional<uint64_t> FreeBytes(std::optional<uint64_t> total, std::optional<uint64_t> used) {
    if (!total || !used || *used > *total) {
        return std::nullopt;
    }
    return *total - *used;
}

std::string FormatBinarySize(std::optional<uint64_t> bytes) {
    if (!bytes) {
        return "?";
    }
    size_t unit = 0;
    uint64_t unitBytes = 1;
    while (unit + 1 < UnitCount && *bytes / unitBytes >= UnitStep) {
        unitBytes *= UnitStep;
        ++unit;
    }
    if (*bytes % unitBytes == 0) {
        return fmt::format("{} {}", *bytes / unitBytes, Units[unit]);
    }
    double value = static_cast<double>(*bytes) / static_cast<double>(unitBytes);
    std::string shown = fmt::format("{:.2f}", value);
    if (shown == "1024.00" && unit + 1 < UnitCount) {
        return fmt::format("1.00 {}", Units[unit + 1]);
    }
    return shown + " " + Units[unit];
}

}  // namespace PoolbridgeCli
