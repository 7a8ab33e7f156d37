// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

// The numbers inside the daemon's texts.
namespace DuravOd::Impl {

// `text` as a decimal count of `unit`-byte units, in bytes: empty when it is not a plain run of
// decimal digits or the bytes do not fit in 64 bits.
std::optional<uint64_t> SizeInBytes(std::string_view text, uint64_t unit);

// An RFC 3339 time ("2019-10-02T15:49:56Z", "...T15:49:56.25+02:00"), to the second; empty
// when `text` does not read as one.
std::optional<std::chrono::sys_seconds> Rfc3339Time(std::string_view text);

}  // namespace DuravOd::Impl
