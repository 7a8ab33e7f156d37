// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The names, versions and return codes of the daemon's D-Bus APIs that the simulator serves.
// The constants name the 1.x API; GenerationNames gives those of each generation.
namespace PoolbridgeSim {

// The generation of the daemon's API: 1.x "org.storage.stratis1" (as 1.0.6 serves it), 2.x
// "org.storage.stratis2" (as 2.4.4) or 3.x "org.storage.stratis3" (as 3.8.6).
enum class ApiGeneration { V1 = 1, V2 = 2, V3 = 3 };

struct GenerationNames {
    const char* busName;
    const char* managerPath;
    // "org.storage.stratisN": interfaces are "<prefix>.Manager", "<prefix>.pool.r3" and so on.
    const char* interfacePrefix;
    const char* version;
    // The number of the first pool, filesystem or block device.
    std::uint64_t firstObjectNumber;
};

inline constexpr const char BusName[] = "org.storage.stratis1";
inline constexpr const char ManagerPath[] = "/org/storage/stratis1";
inline constexpr const char ManagerInterface[] = "org.storage.stratis1.Manager";
inline constexpr const char PoolInterface[] = "org.storage.stratis1.pool";
inline constexpr const char FilesystemInterface[] = "org.storage.stratis1.filesystem";
inline constexpr const char BlockDevInterface[] = "org.storage.stratis1.blockdev";
inline constexpr const char IntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";
inline constexpr const char PropertiesInterface[] = "org.freedesktop.DBus.Properties";
inline constexpr const char ObjectManagerInterface[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr const char DaemonVersion[] = "1.0.6";

// The daemon's return codes; every method reply carries one after its result.
enum class ReturnCode : std::uint16_t {
    Ok = 0,
    Error = 1,
    AlreadyExists = 2,
    Busy = 3,
    InternalError = 4,
    NotFound = 5,
};

inline constexpr const char OkMessage[] = "Ok";

inline constexpr GenerationNames NamesOf(ApiGeneration generation) {
    switch (generation) {
        case ApiGeneration::V1:
            break;
        case ApiGeneration::V2:
            return {"org.storage.stratis2", "/org/storage/stratis2", "org.storage.stratis2",
                    "2.4.4", 0};
        case ApiGeneration::V3:
            return {"org.storage.stratis3", "/org/storage/stratis3", "org.storage.stratis3",
                    "3.8.6", 0};
    }
    return {BusName, ManagerPath, "org.storage.stratis1", DaemonVersion, 1};
}

}  // namespace PoolbridgeSim
