// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CallLog.h"
#include "MethodContext.h"
#include "ReplyDelay.h"
#include "SimModel.h"

// The simulated daemon on the bus: exports the model's objects under the generation's manager
// path with their interfaces, properties, introspection and the manager's GetManagedObjects,
// and routes the daemon's method calls to the model.
namespace PoolbridgeSim {

class SimDbusService {
  public:
    SimDbusService(sd_bus* bus, SimModel& model, const ApiSurface& surface, const CallLog& log,
                   ReplyDelay& delay);
    SimDbusService(const SimDbusService&) = delete;
    SimDbusService& operator=(const SimDbusService&) = delete;

    // Adds every object, callback and the incoming call filter to the connection. Done before
    // the name is claimed, so that the first client already sees the whole tree.
    void Register();

  private:
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
    };

    static int FilterIncoming(sd_bus_message* message, void* userdata, sd_bus_error* error);
    static int RouteDaemonCall(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int RefuseUnknownObject(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int FindObject(sd_bus* bus, const char* path, const char* interface, void* userdata,
                          void** found, sd_bus_error* error);
    static int EnumerateObjects(sd_bus* bus, const char* prefix, void* userdata, char*** nodes,
                                sd_bus_error* error);

    int Route(sd_bus_message* call, sd_bus_error* error);
    // The methods of `interface` on an object of `kind`; empty when it has no such interface.
    std::span<const sd_bus_vtable> MethodsAt(ObjectKind kind, std::string_view interface) const;
    void Export(const char* interface, std::vector<sd_bus_vtable> vtable);
    void Keep(sd_bus_slot* slot);

    sd_bus* bus_;
    SimModel& model_;
    const ApiSurface& surface_;
    const CallLog& log_;
    ReplyDelay& delay_;
    // The user data of the vtables: the handlers reach the model and the log through it.
    MethodContext context_;
    // One vtable per interface; sd-bus reads them for as long as they are registered.
    std::vector<std::vector<sd_bus_vtable>> vtables_;
    std::set<std::string> exported_;
    std::vector<std::unique_ptr<sd_bus_slot, SlotUnref>> slots_;
};

}  // namespace PoolbridgeSim
