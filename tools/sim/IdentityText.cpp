// SPDX-License-Identifier: MIT
#include "IdentityText.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>

namespace PoolbridgeSim {

std::string RandomUuidText(std::mt19937_64& random) {
    std::uint64_t high = random();
    std::uint64_t low = random();
    high = (high & ~std::uint64_t{0xf000}) | std::uint64_t{0x4000};
    low = (low & ~(std::uint64_t{0xc} << 60)) | (std::uint64_t{0x8} << 60);
    return fmt::format("{:016x}{:016x}", high, low);
}

std::string Rfc3339UtcText(std::int64_t unixSeconds) {
    const std::chrono::sys_seconds time{std::chrono::seconds(unixSeconds)};
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", time);
}

}  // namespace PoolbridgeSim
