// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/DBusNames.h"

namespace DuravOd::Impl {

// The calls of one daemon generation. A generation that has no such call leaves it null.
struct GenerationCalls {
    const CallSite* getDaemonVersion;
    const CallSite* getConfiguration;
    const CallSite* fetchProperties;
    const CallSite* createPool;
    const CallSite* addCacheDevices;
    const CallSite* initCache;
    const CallSite* getHasCache;
    const CallSite* createFilesystem;
    const CallSite* destroyPool;
    const CallSite* destroyFilesystem;
};

// One generation of the daemon's API: its bus name, the interfaces this client speaks on it
// and its calls. 2.x is spoken through its base interfaces and 3.x through revision 0, the
// oldest each generation serves, so every release of a generation understands the client.
struct ApiGeneration {
    uint32_t major;
    const char* busName;
    const char* managerPath;
    const char* managerInterface;
    const char* poolInterface;
    const char* blockDevInterface;
    const char* filesystemInterface;
    GenerationCalls calls;
};

inline constexpr ApiGeneration Stratis1Api{
    1,
    StratisBusName,
    ManagerPath,
    ManagerInterface,
    PoolInterface,
    BlockDevInterface,
    FilesystemInterface,
    {&GetDaemonVersionCall, &GetConfigurationCall, nullptr, &CreatePoolCall, &AddCacheDevicesCall,
     nullptr, nullptr, &CreateFilesystemCall, &DestroyPoolCall, &DestroyFilesystemCall},
};

inline constexpr ApiGeneration Stratis2Api{
    2,
    Stratis2BusName,
    Stratis2ManagerPath,
    Stratis2ManagerInterface,
    Stratis2PoolInterface,
    Stratis2BlockDevInterface,
    Stratis2FilesystemInterface,
    {&GetDaemonVersion2Call, &GetConfiguration2Call, &FetchProperties2Call, &CreatePool2Call,
     &AddCacheDevices2Call, nullptr, nullptr, &CreateFilesystem2Call, &DestroyPool2Call,
     &DestroyFilesystem2Call},
};

inline constexpr ApiGeneration Stratis3Api{
    3,
    Stratis3BusName,
    Stratis3ManagerPath,
    Stratis3ManagerInterface,
    Stratis3PoolInterface,
    Stratis3BlockDevInterface,
    Stratis3FilesystemInterface,
    {&GetDaemonVersion3Call, &GetConfiguration3Call, nullptr, &CreatePool3Call,
     &AddCacheDevices3Call, &InitCache3Call, &GetHasCache3Call, &CreateFilesystem3Call,
     &DestroyPool3Call, &DestroyFilesystem3Call},
};

}  // namespace DuravOd::Impl
