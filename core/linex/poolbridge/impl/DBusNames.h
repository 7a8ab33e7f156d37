#pragma once

#include <cstdint>

// The daemon's D-Bus names and the fixed shape of each of the client's seven calls.
namespace DuravOd::Impl {

inline constexpr const char StratisBusName[] = "org.storage.stratis1";
inline constexpr const char ManagerPath[] = "/org/storage/stratis1";
inline constexpr const char ManagerInterface[] = "org.storage.stratis1.Manager";
inline constexpr const char PoolInterface[] = "org.storage.stratis1.pool";
inline constexpr const char BlockDevInterface[] = "org.storage.stratis1.blockdev";
inline constexpr const char FilesystemInterface[] = "org.storage.stratis1.filesystem";
inline constexpr const char PropertiesInterface[] = "org.freedesktop.DBus.Properties";
inline constexpr const char ObjectManagerInterface[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr const char VersionProperty[] = "Version";

// libdbus's default reply timeout for the queries; two minutes for calls that change state.
inline constexpr int DefaultTimeout = -1;
inline constexpr int ChangeTimeoutMs = 120000;

// One call: its names, timeout and the lines of the errors the call frame raises for it.
// `messageFailedLine`, `appendFailedLine` and `invalidTextLine` are this library's own raise
// sites for a message libdbus could not build and for text that is not valid UTF-8.
struct CallSite {
    const char* operation;
    const char* interface;
    const char* member;
    int timeoutMs;
    uint32_t callFailedLine;
    uint32_t noArgumentsLine;
    uint32_t messageFailedLine;
    uint32_t appendFailedLine;
    uint32_t invalidTextLine;
};

// clang-format off
inline constexpr CallSite GetDaemonVersionCall {"GetDaemonVersion", PropertiesInterface,   "Get",                DefaultTimeout,  372, 376, 368, 369, 370};
inline constexpr CallSite GetConfigurationCall {"GetConfiguration", ObjectManagerInterface, "GetManagedObjects", DefaultTimeout,  389, 393, 385, 386, 387};
inline constexpr CallSite CreatePoolCall       {"CreatePool",       ManagerInterface,      "CreatePool",         ChangeTimeoutMs, 427, 431, 421, 422, 423};
inline constexpr CallSite AddCacheDevicesCall  {"AddCacheDevices",  PoolInterface,         "AddCacheDevs",       ChangeTimeoutMs, 460, 464, 454, 455, 456};
inline constexpr CallSite CreateFilesystemCall {"CreateFilesystem", PoolInterface,         "CreateFilesystems",  ChangeTimeoutMs, 484, 488, 478, 479, 480};
inline constexpr CallSite DestroyPoolCall      {"DestroyPool",      ManagerInterface,      "DestroyPool",        ChangeTimeoutMs, 519, 523, 513, 514, 515};
inline constexpr CallSite DestroyFilesystemCall{"DestroyFilesystem", PoolInterface,        "DestroyFilesystems", ChangeTimeoutMs, 547, 551, 541, 542, 543};
// clang-format on

}  // namespace DuravOd::Impl
