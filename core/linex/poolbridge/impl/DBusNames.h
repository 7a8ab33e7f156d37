// SPDX-License-Identifier: MIT
#pragma once

// The daemon's D-Bus names.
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

}  // namespace DuravOd::Impl
