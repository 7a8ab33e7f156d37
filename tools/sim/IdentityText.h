// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <random>
#include <string>

// The textual forms in which the daemon reports identities and times.
namespace PoolbridgeSim {

// A random (version 4) UUID as 32 lowercase hexadecimal digits without dashes.
std::string RandomUuidText(std::mt19937_64& random);

// RFC 3339 in whole seconds, UTC, with a trailing "Z": "2019-10-02T15:49:56Z".
std::string Rfc3339UtcText(std::int64_t unixSeconds);

}  // namespace PoolbridgeSim
