// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace PoolbridgeCli {

// The longest wait libdbus takes, in milliseconds (a little over 12 days); the daemon's own
// command-line tool accepts no more either.
inline constexpr int LongestTimeoutMs = 1073741823;

// How long each call waits, in milliseconds, -1 for libdbus's default, or nothing for the
// library's defaults: from --timeout SECONDS when given, else from the environment variable
// STRATIS_DBUS_TIMEOUT (`environmentValue`), read as the daemon's own command-line tool reads it.
// Throws a usage Failure for a value either would refuse.
std::optional<int> CallTimeoutMs(const std::optional<std::string>& optionSeconds,
                                 const char* environmentValue);

// --timeout: a non-negative number of seconds, with decimals if wanted ("2.5").
std::optional<int> ParseTimeoutSeconds(std::string_view text);

// STRATIS_DBUS_TIMEOUT: an integer number of milliseconds from -1 to LongestTimeoutMs, with
// blanks around it, a sign and underscores between digits allowed, as Python's int() reads it.
std::optional<int> ParseStratisDbusTimeout(std::string_view text);

}  // namespace PoolbridgeCli
