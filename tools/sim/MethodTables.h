// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <span>

#include "MethodSet.h"

// The daemon's methods of each set, as sd-bus vtable entries: names, signatures, argument names
// for introspection, and handlers.
namespace PoolbridgeSim {

std::span<const sd_bus_vtable> MethodsOf(MethodSet set);

}  // namespace PoolbridgeSim
