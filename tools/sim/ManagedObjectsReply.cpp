// SPDX-License-Identifier: MIT
#include "ManagedObjectsReply.h"

#include <array>
#include <optional>
#include <string>

#include "ObjectProperties.h"
#include "PropertyMessage.h"
#include "StratisNames.h"

namespace PoolbridgeSim {
namespace {

void AppendEmptyInterface(sd_bus_message* message, const char* interface) {
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}"),
             "writing an interface");
    CheckBus(sd_bus_message_append_basic(message, 's', interface), "writing an interface");
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "{sv}"),
             "writing an interface");
    CheckBus(sd_bus_message_close_container(message), "writing an interface");
    CheckBus(sd_bus_message_close_container(message), "writing an interface");
}

// The values of one object, each computed once however many interfaces carry it.
class ObjectValues {
  public:
    ObjectValues(const SimModel& model, ObjectKind kind, ObjectNumber number)
        : model_(model), kind_(kind), number_(number) {}

    const PropertyValue& Of(Property property) {
        std::optional<PropertyValue>& value = values_[static_cast<std::size_t>(property)];
        if (!value) {
            value = ValueOf(model_, kind_, number_, property);
        }
        return *value;
    }

  private:
    const SimModel& model_;
    ObjectKind kind_;
    ObjectNumber number_;
    std::array<std::optional<PropertyValue>, static_cast<std::size_t>(Property::Unset) + 1> values_;
};

void AppendInterface(sd_bus_message* message, const InterfaceSpec& interface,
                     ObjectValues& values) {
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}"),
             "writing an interface");
    CheckBus(sd_bus_message_append_basic(message, 's', interface.name.c_str()),
             "writing an interface");
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "{sv}"),
             "writing properties");
    for (const PropertySpec& property : interface.properties) {
        AppendPropertyEntry(message, property.name, values.Of(property.property),
                            property.signature);
    }
    CheckBus(sd_bus_message_close_container(message), "writing properties");
    CheckBus(sd_bus_message_close_container(message), "writing an interface");
}

void AppendObject(sd_bus_message* message, const SimModel& model, const ApiSurface& surface,
                  ObjectNumber number, ObjectKind kind) {
    const std::string path =
        kind == ObjectKind::Manager ? surface.Names().managerPath : model.Naming().PathOf(number);
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}"),
             "writing an object");
    CheckBus(sd_bus_message_append_basic(message, 'o', path.c_str()), "writing an object");
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "{sa{sv}}"),
             "writing an object");
    ObjectValues values(model, kind, number);
    for (const InterfaceSpec& interface : surface.InterfacesOf(kind)) {
        if (interface.fetchesProperties) {
            AppendEmptyInterface(message, interface.name.c_str());
        } else {
            AppendInterface(message, interface, values);
        }
    }
    if (surface.ListsManagerAndStandardInterfaces()) {
        AppendEmptyInterface(message, IntrospectableInterface);
        AppendEmptyInterface(message, PropertiesInterface);
        if (kind == ObjectKind::Manager) {
            AppendEmptyInterface(message, ObjectManagerInterface);
        }
    }
    CheckBus(sd_bus_message_close_container(message), "writing an object");
    CheckBus(sd_bus_message_close_container(message), "writing an object");
}

}  // namespace

MessagePtr ManagedObjectsReply(sd_bus_message* call, const SimModel& model,
                               const ApiSurface& surface) {
    MessagePtr reply = NewMethodReturn(call);
    CheckBus(sd_bus_message_open_container(reply.get(), SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}"),
             "writing the managed objects");
    if (surface.ListsManagerAndStandardInterfaces()) {
        AppendObject(reply.get(), model, surface, 0, ObjectKind::Manager);
    }
    for (const auto& [number, kind] : model.Objects()) {
        AppendObject(reply.get(), model, surface, number, kind);
    }
    CheckBus(sd_bus_message_close_container(reply.get()), "writing the managed objects");
    return reply;
}

}  // namespace PoolbridgeSim
