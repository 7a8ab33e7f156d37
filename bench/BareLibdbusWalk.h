// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <vector>

#include "poolbridge/StratisConfig.h"

namespace Bench {

// The yardstick for the library's walk: the same visit of a well-formed managed objects reply,
// the same copies into the same records and the same pool map, with raw libdbus calls and
// none of the type checks or error values. It trusts the reply and is for benchmarks only.
void BareLibdbusWalk(DBusMessageIter reply, std::vector<DuravOd::StratisPool>& pools);

}  // namespace Bench
