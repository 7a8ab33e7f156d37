// SPDX-License-Identifier: MIT
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <string>
#include <vector>

#include "poolbridge/StratisConfig.h"

namespace Bench {

// sdbus-c++'s generic form of a managed objects reply: maps of variants.
using SdbusProperties = std::map<std::string, sdbus::Variant>;
using SdbusManagedObjects = std::map<sdbus::ObjectPath, std::map<std::string, SdbusProperties>>;

// The records a host fills from sdbus-c++'s generic form, as the library fills them.
void SdbusRecords(const SdbusManagedObjects& objects, std::vector<DuravOd::StratisPool>& pools);

// Reads `reply` from its start into the generic form, then into the records.
void SdbusDecode(sdbus::MethodReply& reply, std::vector<DuravOd::StratisPool>& pools);

}  // namespace Bench
