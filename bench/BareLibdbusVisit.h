// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <cstdint>

namespace Bench {

// The bare libdbus walk without copies: the same visit of a well-formed managed objects reply
// as BareLibdbusWalk, reading every value the records hold, but keeping none of them.
void BareLibdbusVisit(DBusMessageIter reply);

// The same visit, adding up the FieldHash of every value read (see RecordChecksum.h).
uint64_t BareLibdbusVisitChecksum(DBusMessageIter reply);

}  // namespace Bench
