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

// The bus itself, asked which daemon generation owns its name.
inline constexpr const char BusDriverName[] = "org.freedesktop.DBus";
inline constexpr const char BusDriverPath[] = "/org/freedesktop/DBus";
inline constexpr const char BusDriverInterface[] = "org.freedesktop.DBus";
inline constexpr const char ServiceUnknownError[] = "org.freedesktop.DBus.Error.ServiceUnknown";
inline constexpr const char NameHasNoOwnerError[] = "org.freedesktop.DBus.Error.NameHasNoOwner";

// The 2.x daemon's base interfaces, served by every 2.x release; sizes are not properties
// there but come from FetchProperties.
inline constexpr const char Stratis2BusName[] = "org.storage.stratis2";
inline constexpr const char Stratis2ManagerPath[] = "/org/storage/stratis2";
inline constexpr const char Stratis2ManagerInterface[] = "org.storage.stratis2.Manager";
inline constexpr const char Stratis2PoolInterface[] = "org.storage.stratis2.pool";
inline constexpr const char Stratis2BlockDevInterface[] = "org.storage.stratis2.blockdev";
inline constexpr const char Stratis2FilesystemInterface[] = "org.storage.stratis2.filesystem";
inline constexpr const char Stratis2FetchPropertiesInterface[] =
    "org.storage.stratis2.FetchProperties";

// The 3.x daemon's revision 0 interfaces, served by every 3.x release.
inline constexpr const char Stratis3BusName[] = "org.storage.stratis3";
inline constexpr const char Stratis3ManagerPath[] = "/org/storage/stratis3";
inline constexpr const char Stratis3ManagerInterface[] = "org.storage.stratis3.Manager.r0";
inline constexpr const char Stratis3PoolInterface[] = "org.storage.stratis3.pool.r0";
inline constexpr const char Stratis3BlockDevInterface[] = "org.storage.stratis3.blockdev.r0";
inline constexpr const char Stratis3FilesystemInterface[] = "org.storage.stratis3.filesystem.r0";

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
    const char* busName = StratisBusName;
    // The lines of the newer generations' calls beyond the frame's: a refusal, a result that
    // cannot be read, a create the daemon took as already done, and object paths D-Bus refuses.
    uint32_t refusedLine = 0;
    uint32_t resultUnreadLine = 0;
    uint32_t nameInUseLine = 0;
    uint32_t invalidPathLine = 0;
    uint32_t invalidSecondPathLine = 0;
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
