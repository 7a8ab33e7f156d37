#pragma once

#include <systemd/sd-bus.h>

#include "BusMessage.h"
#include "SimModel.h"

namespace PoolbridgeSim {

// The reply to GetManagedObjects, "a{oa{sa{sv}}}": the manager object first (its interface
// with Version, and the standard interfaces with empty dictionaries), then every pool,
// filesystem and block device in the order of their numbers, each with its own interface and
// properties and empty dictionaries for Introspectable and Properties.
MessagePtr ManagedObjectsReply(sd_bus_message* call, SimModel const& model);

}  // namespace PoolbridgeSim
