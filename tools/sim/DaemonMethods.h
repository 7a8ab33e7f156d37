// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

// The daemon's methods as sd-bus message handlers: each reads its arguments, asks the model and
// replies with the result value, the return code and the message, in the shapes of the
// generation whose interface was called. The user data is the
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

// The 2.x and 3.x methods: their results begin with whether anything changed.
int HandleCreatePoolChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleDestroyPoolChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleCreateFilesystemsChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleDestroyFilesystemsChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleSnapshotFilesystemChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleAddDataDevsChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
// 2.x base: creates the cache if there is none, as 1.x does.
int HandleAddCacheDevsCreating(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleInitCache(sd_bus_message* call, void* userdata, sd_bus_error* error);
// 2.x r1 and later, 3.x: only extends a cache that InitCache made.
int HandleAddCacheDevsExtending(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleSetPoolNameChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleSetFilesystemNameChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleSetUserInfoChanged(sd_bus_message* call, void* userdata, sd_bus_error* error);

// 2.x FetchProperties: GetAllProperties() and GetProperties(as), "a{s(bv)}".
int HandleGetAllProperties(sd_bus_message* call, void* userdata, sd_bus_error* error);
int HandleGetProperties(sd_bus_message* call, void* userdata, sd_bus_error* error);

// The simulator's own control: SetBlockDevState(devnode s, state s) -> changed b.
int HandleSetBlockDevState(sd_bus_message* call, void* userdata, sd_bus_error* error);

}  // namespace PoolbridgeSim
