// SPDX-License-Identifier: MIT
#include "InterfaceVtables.h"

#include <cstring>
#include <span>
#include <string>

#include "BusMessage.h"
#include "MethodContext.h"
#include "MethodTables.h"
#include "PropertyMessage.h"

namespace PoolbridgeSim {
namespace {

std::uint64_t FlagsOf(Emits emits) {
    switch (emits) {
        case Emits::True:
            return SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
        case Emits::Invalidates:
            return SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION;
        case Emits::Const:
            return SD_BUS_VTABLE_PROPERTY_CONST;
        case Emits::False:
            break;
    }
    return 0;
}

int GetProperty(sd_bus*, const char* path, const char* interface, const char* property,
                sd_bus_message* reply, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const MethodContext& context = *static_cast<MethodContext*>(userdata);
        const std::optional<ObjectKind> kind = context.model.KindOf(path);
        const InterfaceSpec* spec = kind ? context.surface.Find(*kind, interface) : nullptr;
        if (spec != nullptr) {
            for (const PropertySpec& candidate : spec->properties) {
                if (std::strcmp(candidate.name, property) == 0) {
                    AppendPropertyValue(reply, ValueOf(context.model, path, candidate.property),
                                        candidate.signature);
                    return 1;
                }
            }
        }
        return sd_bus_error_setf(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s",
                                 property);
    });
}

}  // namespace

std::vector<sd_bus_vtable> InterfaceVtable(const InterfaceSpec& interface) {
    std::vector<sd_bus_vtable> vtable;
    vtable.push_back(SD_BUS_VTABLE_START(0));
    for (const sd_bus_vtable& method : MethodsOf(interface.methods)) {
        vtable.push_back(method);
    }
    for (const PropertySpec& property : interface.properties) {
        vtable.push_back(SD_BUS_PROPERTY(property.name, property.signature, GetProperty, 0,
                                         FlagsOf(property.emits)));
    }
    vtable.push_back(SD_BUS_VTABLE_END);
    return vtable;
}

}  // namespace PoolbridgeSim
