// SPDX-License-Identifier: MIT
#include "SimDbusService.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ArgumentCheck.h"
#include "BusMessage.h"
#include "InterfaceVtables.h"
#include "ManagedObjectsReply.h"
#include "MethodTables.h"
#include "StratisNames.h"

namespace PoolbridgeSim {
namespace {

constexpr ObjectKind AllKinds[] = {ObjectKind::Manager, ObjectKind::Pool, ObjectKind::Filesystem,
                                   ObjectKind::BlockDev};

std::string_view OrEmpty(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// "/", "/org" and "/org/storage": the nodes above the manager, which only introspect.
bool IsAboveManager(std::string_view path, std::string_view manager) {
    return path == "/" || (path.size() < manager.size() && manager.substr(0, path.size()) == path &&
                           manager[path.size()] == '/');
}

// A NULL-terminated list of malloc'd copies, as sd-bus takes a node enumeration.
char** MallocedList(const std::vector<std::string>& texts) {
    auto** list = static_cast<char**>(std::calloc(texts.size() + 1, sizeof(char*)));
    if (list == nullptr) {
        throw std::bad_alloc();
    }
    for (std::size_t index = 0; index < texts.size(); ++index) {
        list[index] = strdup(texts[index].c_str());
        if (list[index] == nullptr) {
            for (std::size_t freed = 0; freed < index; ++freed) {
                std::free(list[freed]);
            }
            std::free(list);
            throw std::bad_alloc();
        }
    }
    return list;
}

// 1.x names the path; the newer daemons answer with dbus-rs's default reply.
int RefuseMissingObject(sd_bus_message* call, std::string_view path, ApiGeneration generation) {
    const std::string message = generation == ApiGeneration::V1
                                    ? fmt::format("Object path {} does not exist", path)
                                    : std::string("Path, Interface, or Method does not exist");
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_UNKNOWN_METHOD, "%s", message.c_str());
}

}  // namespace

SimDbusService::SimDbusService(sd_bus* bus, SimModel& model, const ApiSurface& surface,
                               const CallLog& log, ReplyDelay& delay)
    : bus_(bus),
      model_(model),
      surface_(surface),
      log_(log),
      delay_(delay),
      context_{model, log, surface} {}

void SimDbusService::Register() {
    sd_bus_slot* slot = nullptr;
    CheckBus(sd_bus_add_filter(bus_, &slot, &SimDbusService::FilterIncoming, this),
             "adding the call filter");
    Keep(slot);

    // sd-bus takes either only fallback vtables or none at one path, so the manager's interfaces
    // are fallbacks too, found at the manager's own path only.
    for (ObjectKind kind : AllKinds) {
        for (const InterfaceSpec& interface : surface_.InterfacesOf(kind)) {
            Export(interface.name.c_str(), InterfaceVtable(interface));
        }
    }
    const InterfaceSpec control{
        SimulatorControlInterface, MethodSet::SimulatorControl, {}, false, {}};
    Export(SimulatorControlInterface, InterfaceVtable(control));
    const char* managerPath = surface_.Names().managerPath;
    CheckBus(sd_bus_add_object_manager(bus_, &slot, managerPath), "adding the object manager");
    Keep(slot);
    CheckBus(sd_bus_add_node_enumerator(bus_, &slot, managerPath, &SimDbusService::EnumerateObjects,
                                        this),
             "adding the object enumerator");
    Keep(slot);
    // Node callbacks run before the vtables of their node, so this one sees every call to the
    // manager and its objects first.
    CheckBus(sd_bus_add_fallback(bus_, &slot, managerPath, &SimDbusService::RouteDaemonCall, this),
             "adding the call router");
    Keep(slot);
    CheckBus(sd_bus_add_fallback(bus_, &slot, "/", &SimDbusService::RefuseUnknownObject, this),
             "adding the unknown object refusal");
    Keep(slot);
}

int SimDbusService::FilterIncoming(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    auto& service = *static_cast<SimDbusService*>(userdata);
    if (!sd_bus_message_is_method_call(message, nullptr, nullptr)) {
        return 0;
    }
    return Guarded(error, [&] {
        if (service.delay_.Hold(message)) {
            return 1;
        }
        service.log_.Call(message);
        return 0;
    });
}

int SimDbusService::RouteDaemonCall(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto& service = *static_cast<SimDbusService*>(userdata);
    return Guarded(error, [&] { return service.Route(call, error); });
}

int SimDbusService::Route(sd_bus_message* call, sd_bus_error* error) {
    const std::string_view path = OrEmpty(sd_bus_message_get_path(call));
    const std::optional<ObjectKind> kind = model_.KindOf(path);
    const std::string_view interface = OrEmpty(sd_bus_message_get_interface(call));
    const std::string_view member = OrEmpty(sd_bus_message_get_member(call));
    if (!kind) {
        // Refused here: sd-bus would otherwise introspect any path below the manager as an
        // object with the standard interfaces only.
        return RefuseMissingObject(call, path, surface_.Generation());
    }
    if (*kind == ObjectKind::Manager && interface == ObjectManagerInterface &&
        member == "GetManagedObjects") {
        CheckBus(sd_bus_send(nullptr, ManagedObjectsReply(call, model_, surface_).get(), nullptr),
                 "sending the managed objects");
        return 1;
    }
    const sd_bus_vtable* method = nullptr;
    for (const sd_bus_vtable& candidate : MethodsAt(*kind, interface)) {
        if (member == candidate.x.method.member) {
            method = &candidate;
        }
    }
    if (method == nullptr) {
        return 0;
    }
    const std::optional<std::string> mismatch = ArgumentMismatch(
        method->x.method.signature, OrEmpty(sd_bus_message_get_signature(call, 1)));
    if (mismatch) {
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "%s", mismatch->c_str());
    }
    return method->x.method.handler(call, &context_, error);
}

int SimDbusService::RefuseUnknownObject(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto& service = *static_cast<SimDbusService*>(userdata);
    return Guarded(error, [&] {
        const std::string_view path = OrEmpty(sd_bus_message_get_path(call));
        if (IsAboveManager(path, service.surface_.Names().managerPath) ||
            service.model_.KindOf(path)) {
            return 0;
        }
        return RefuseMissingObject(call, path, service.surface_.Generation());
    });
}

int SimDbusService::FindObject(sd_bus*, const char* path, const char* interface, void* userdata,
                               void** found, sd_bus_error* error) {
    auto& service = *static_cast<SimDbusService*>(userdata);
    return Guarded(error, [&] {
        const std::optional<ObjectKind> kind = service.model_.KindOf(path);
        if (!kind || (service.MethodsAt(*kind, interface).empty() &&
                      service.surface_.Find(*kind, interface) == nullptr)) {
            return 0;
        }
        *found = &service.context_;
        return 1;
    });
}

int SimDbusService::EnumerateObjects(sd_bus*, const char*, void* userdata, char*** nodes,
                                     sd_bus_error* error) {
    auto& service = *static_cast<SimDbusService*>(userdata);
    return Guarded(error, [&] {
        std::vector<std::string> paths;
        paths.reserve(service.model_.Objects().size());
        for (const auto& [number, kind] : service.model_.Objects()) {
            paths.push_back(service.model_.Naming().PathOf(number));
        }
        *nodes = MallocedList(paths);
        return 0;
    });
}

std::span<const sd_bus_vtable> SimDbusService::MethodsAt(ObjectKind kind,
                                                         std::string_view interface) const {
    if (kind == ObjectKind::Manager && interface == SimulatorControlInterface) {
        return MethodsOf(MethodSet::SimulatorControl);
    }
    const InterfaceSpec* spec = surface_.Find(kind, interface);
    return spec == nullptr ? std::span<const sd_bus_vtable>() : MethodsOf(spec->methods);
}

void SimDbusService::Export(const char* interface, std::vector<sd_bus_vtable> vtable) {
    // The 2.x FetchProperties interfaces are on objects of several kinds, each with the same
    // methods; they are exported once and found on every object that has them.
    if (!exported_.insert(interface).second) {
        return;
    }
    vtables_.push_back(std::move(vtable));
    sd_bus_slot* slot = nullptr;
    CheckBus(sd_bus_add_fallback_vtable(bus_, &slot, surface_.Names().managerPath, interface,
                                        vtables_.back().data(), &SimDbusService::FindObject, this),
             "exporting an interface");
    Keep(slot);
}

void SimDbusService::Keep(sd_bus_slot* slot) {
    slots_.emplace_back(slot);
}

}  // namespace PoolbridgeSim
