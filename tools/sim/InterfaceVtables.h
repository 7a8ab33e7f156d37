// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <vector>

#include "ApiSurface.h"

// An interface's methods and properties as one sd-bus vtable. The same entries give
// introspection its names, argument names and change annotations.
namespace PoolbridgeSim {

// The whole vtable of `interface`; the user data of every entry is the MethodContext.
std::vector<sd_bus_vtable> InterfaceVtable(const InterfaceSpec& interface);

}  // namespace PoolbridgeSim
