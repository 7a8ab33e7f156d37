// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "common/Guid.h"

namespace PoolbridgeCli {

// The daemon's UUID form: exactly 32 hexadecimal digits, either case, no dashes.
bool IsStratisUuidText(std::string_view text);

// The GUID in the dashed 8-4-4-4-12 form, lowercase: data1 as 8 digits, data2 and data3 as 4
// each, then data4[0..1] and data4[2..7] as two digits per byte. The numeric fields are
// printed as numbers, so the digits come out in the order the daemon wrote them.
std::string FormatGuid(const Common::Guid& guid);

}  // namespace PoolbridgeCli
