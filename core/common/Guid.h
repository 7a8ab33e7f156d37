// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace Common {

// A GUID in its structure form: the numeric fields in host byte order.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

static_assert(sizeof(Guid) == 16);

// Reads the dashed 8-4-4-4-12 text form. On failure returns false and leaves `out` unchanged.
bool ParseGuid(Guid& out, const char* t);

}  // namespace Common
