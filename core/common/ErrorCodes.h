// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace Common {

inline constexpr uint32_t DBusFailure = 0x5900FA;
inline constexpr uint32_t UnexpectedReply = 0x59012C;
inline constexpr uint32_t StratisReturnCode = 0x59012D;
inline constexpr uint32_t StratisRequestFailed = 0x59012E;
inline constexpr uint32_t OutOfMemory = 0xFFF2;

}  // namespace Common
