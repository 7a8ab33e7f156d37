#pragma once

#include <systemd/sd-bus.h>

// The daemon's methods as sd-bus message handlers: each reads its arguments, asks the model and
// replies with the result value, the return code and the message. The user data is the
// MethodContext; the call's arguments have been checked against the method's signature.
namespace PoolbridgeSim {

int HandleCreatePool(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleDestroyPool(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleConfigureSimulator(sd_bus_message* call, void* userdata, sd_bus_error* error);

int HandleCreateFilesystems(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleDestroyFilesystems(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleSnapshotFilesystem(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleAddDataDevs(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleAddCacheDevs(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleSetPoolName(sd_bus_message* call, void* userdata, sd_bus_error* error);

int HandleSetFilesystemName(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleSetUserInfo(sd_bus_message* call, void* userdata, sd_bus_error* error);

}  // namespace PoolbridgeSim
