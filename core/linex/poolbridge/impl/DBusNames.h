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

}  // namespace DuravOd::Impl
