// SPDX-License-Identifier: MIT
// The 2.x FetchProperties interfaces, through which the 2.x daemon reports sizes:
// GetAllProperties() and GetProperties(as) answer "a{s(bv)}", each value (true, value); keys
// that the interface does not know are left out.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DaemonMethods.h"
#include "MethodReply.h"
#include "PropertyMessage.h"

namespace PoolbridgeSim {
namespace {

const InterfaceSpec* FetchInterfaceOf(const MethodContext& context, sd_bus_message* call) {
    const std::optional<ObjectKind> kind = context.model.KindOf(CallPath(call));
    const char* interface = sd_bus_message_get_interface(call);
    return kind && interface != nullptr ? context.surface.Find(*kind, interface) : nullptr;
}

int ReplyFetched(sd_bus_message* call, const MethodContext& context,
                 const std::vector<const PropertySpec*>& keys) {
    MessagePtr reply = NewMethodReturn(call);
    CheckBus(sd_bus_message_open_container(reply.get(), SD_BUS_TYPE_ARRAY, "{s(bv)}"),
             "writing properties");
    const std::string path = CallPath(call);
    for (const PropertySpec* key : keys) {
        CheckBus(sd_bus_message_open_container(reply.get(), SD_BUS_TYPE_DICT_ENTRY, "s(bv)"),
                 "writing a property");
        CheckBus(sd_bus_message_append_basic(reply.get(), 's', key->name), "writing a property");
        CheckBus(sd_bus_message_open_container(reply.get(), SD_BUS_TYPE_STRUCT, "bv"),
                 "writing a property");
        AppendBool(reply.get(), true);
        CheckBus(sd_bus_message_open_container(reply.get(), SD_BUS_TYPE_VARIANT, key->signature),
                 "writing a property");
        AppendPropertyValue(reply.get(), ValueOf(context.model, path, key->property),
                            key->signature);
        CheckBus(sd_bus_message_close_container(reply.get()), "writing a property");
        CheckBus(sd_bus_message_close_container(reply.get()), "writing a property");
        CheckBus(sd_bus_message_close_container(reply.get()), "writing a property");
    }
    CheckBus(sd_bus_message_close_container(reply.get()), "writing properties");
    CheckBus(sd_bus_send(nullptr, reply.get(), nullptr), "sending a reply");
    return 1;
}

}  // namespace

int HandleGetAllProperties(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const MethodContext& context = ContextOf(userdata);
        std::vector<const PropertySpec*> keys;
        if (const InterfaceSpec* interface = FetchInterfaceOf(context, call)) {
            for (const PropertySpec& key : interface->fetchKeys) {
                keys.push_back(&key);
            }
        }
        return ReplyFetched(call, context, keys);
    });
}

int HandleGetProperties(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const MethodContext& context = ContextOf(userdata);
        const std::vector<std::string> names = ReadTextArray(call, 's');
        std::vector<const PropertySpec*> keys;
        if (const InterfaceSpec* interface = FetchInterfaceOf(context, call)) {
            for (const PropertySpec& key : interface->fetchKeys) {
                if (std::find(names.begin(), names.end(), key.name) != names.end()) {
                    keys.push_back(&key);
                }
            }
        }
        return ReplyFetched(call, context, keys);
    });
}

}  // namespace PoolbridgeSim
