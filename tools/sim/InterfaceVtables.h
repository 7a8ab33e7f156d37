#pragma once

#include <systemd/sd-bus.h>

#include <string_view>
#include <vector>

#include "SimRecords.h"

// The methods and properties of the four interfaces as sd-bus vtables. The same entries give
// introspection its names and argument names, and give the service its dispatch table.
namespace PoolbridgeSim {

// The whole vtable of the kind's interface; the user data of every entry is the
// MethodContext.
std::vector<sd_bus_vtable> InterfaceVtable(ObjectKind kind);

// The entry of method `member` of the kind's interface; null when there is none.
const sd_bus_vtable* FindMethod(ObjectKind kind, std::string_view member);

}  // namespace PoolbridgeSim
