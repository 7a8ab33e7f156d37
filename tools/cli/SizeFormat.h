// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace PoolbridgeCli {

// The daemon counts pool and block device sizes in sectors of this many bytes.
inline constexpr uint64_t SectorBytes = 512;

// The daemon's size texts are decimal counts. Anything else (empty, signs, blanks, a unit,
// a count past 64 bits) is an unknown size, never a guess.
std::optional<uint64_t> ParseDecimalCount(std::string_view text);
std::optional<uint64_t> BytesFromSectors(std::string_view sectors);
std::optional<uint64_t> BytesFromBytes(std::string_view bytes);

// Total less used; unknown when either is unknown or used exceeds total.
std::optional<uint64_t> FreeBytes(std::optional<uint64_t> total, std::optional<uint64_t> used);

// Binary units for people: "512 B", "1 GiB", "1.50 GiB"; "?" for an unknown size. Whole
// multiples of a unit are shown without decimals, anything else with two.
std::string FormatBinarySize(std::optional<uint64_t> bytes);

}  // namespace PoolbridgeCli
