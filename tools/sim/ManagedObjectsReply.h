// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include "ApiSurface.h"
#include "BusMessage.h"
#include "SimModel.h"

namespace PoolbridgeSim {

// The reply to GetManagedObjects, "a{oa{sa{sv}}}": every pool, filesystem and block device in
// the order of their numbers, each with the generation's interfaces and their properties. 1.x
// lists the manager object first (its interface with Version, and the standard interfaces
// with empty dictionaries) and gives every object empty Introspectable and Properties entries;
// 2.x lists its FetchProperties interfaces with empty dictionaries.
MessagePtr ManagedObjectsReply(sd_bus_message* call, const SimModel& model,
                               const ApiSurface& surface);

}  // namespace PoolbridgeSim
