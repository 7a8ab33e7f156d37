// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The daemon reads its arguments one by one and refuses the first that is missing or of the
// wrong type; these helpers give the same refusal for a call's signature.
namespace PoolbridgeSim {

// The complete types of a signature, in order: "s(bq)as" gives "s", "(bq)", "as".
std::vector<std::string_view> CompleteTypes(std::string_view signature);

// The message of the "org.freedesktop.DBus.Error.InvalidArgs" refusal for arguments of
// signature `actual` to a method that takes `expected`: "Not enough arguments" or
// "Invalid argument N" (N counts from 0). Nothing when `actual` begins with `expected`;
// arguments after the expected ones are ignored, as the daemon ignores them.
std::optional<std::string> ArgumentMismatch(std::string_view expected, std::string_view actual);

}  // namespace PoolbridgeSim
