#include "ManagedObjectsReply.h"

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

void AppendObject(sd_bus_message* message, SimModel const& model, std::string const& path,
                  ObjectKind kind) {
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}"),
             "writing an object");
    CheckBus(sd_bus_message_append_basic(message, 'o', path.c_str()), "writing an object");
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "{sa{sv}}"),
             "writing an object");

    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}"),
             "writing an interface");
    CheckBus(sd_bus_message_append_basic(message, 's', InterfaceOf(kind)), "writing an interface");
    AppendPropertyDictionary(message, PropertySchema(kind), PropertyValues(model, path));
    CheckBus(sd_bus_message_close_container(message), "writing an interface");

    AppendEmptyInterface(message, kIntrospectableInterface);
    AppendEmptyInterface(message, kPropertiesInterface);
    if (kind == ObjectKind::Manager) {
        AppendEmptyInterface(message, kObjectManagerInterface);
    }
    CheckBus(sd_bus_message_close_container(message), "writing an object");
    CheckBus(sd_bus_message_close_container(message), "writing an object");
}

}  // namespace

MessagePtr ManagedObjectsReply(sd_bus_message* call, SimModel const& model) {
    MessagePtr reply = NewMethodReturn(call);
    CheckBus(sd_bus_message_open_container(reply.get(), SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}"),
             "writing the managed objects");
    AppendObject(reply.get(), model, kManagerPath, ObjectKind::Manager);
    for (auto const& [number, kind] : model.Objects()) {
        AppendObject(reply.get(), model, ObjectPathOf(number), kind);
    }
    CheckBus(sd_bus_message_close_container(reply.get()), "writing the managed objects");
    return reply;
}

}  // namespace PoolbridgeSim
