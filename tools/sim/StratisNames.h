#pragma once

#include <cstdint>

// The names, version and return codes of the daemon's 1.x D-Bus API that the simulator serves.
namespace PoolbridgeSim {

inline constexpr const char kBusName[] = "org.storage.stratis1";
inline constexpr const char kManagerPath[] = "/org/storage/stratis1";
inline constexpr const char kManagerInterface[] = "org.storage.stratis1.Manager";
inline constexpr const char kPoolInterface[] = "org.storage.stratis1.pool";
inline constexpr const char kFilesystemInterface[] = "org.storage.stratis1.filesystem";
inline constexpr const char kBlockDevInterface[] = "org.storage.stratis1.blockdev";
inline constexpr const char kIntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";
inline constexpr const char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
inline constexpr const char kObjectManagerInterface[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr const char kDaemonVersion[] = "1.0.6";

// The daemon's return codes; every method reply carries one after its result.
enum class ReturnCode : std::uint16_t {
    Ok = 0,
    Error = 1,
    AlreadyExists = 2,
    Busy = 3,
    InternalError = 4,
    NotFound = 5,
};

inline constexpr const char kOkMessage[] = "Ok";

}  // namespace PoolbridgeSim
