// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace PoolbridgeCli {

// "2019-10-02 17:49" in the local time zone (TZ), as people read a time; "?" when unknown.
std::string LocalMinutes(const std::optional<std::chrono::sys_seconds>& time);

// "2019-10-02T15:49:56Z": RFC 3339 in UTC, for documents; empty when unknown.
std::string Rfc3339Utc(const std::optional<std::chrono::sys_seconds>& time);

}  // namespace PoolbridgeCli
