#pragma once

#include <cstdint>

#include "poolbridge/impl/DBusNames.h"

// The calls of the second host interface: names, timeouts and the lines of every error each
// raises. Lines 1100 to 1299 are this interface's own.
namespace DuravOd::Impl {

// The frame's lines (in `call`), the checks before the call and the reading of the reply.
struct ExtensionCallSite {
    CallSite call;
    uint32_t invalidPathLine;        // the first object path argument refused
    uint32_t invalidSecondPathLine;  // the second one (the origin, a filesystem to destroy)
    uint32_t refusedLine;            // the daemon's refusal, or its return code unreadable
    uint32_t resultUnreadLine;       // the first reply value is not of the expected shape
};

// clang-format off
inline constexpr ExtensionCallSite DetailsCall        {{"GetConfigurationDetails", ObjectManagerInterface, "GetManagedObjects", DefaultTimeout, 1111, 1112, 1113, 1114, 1115}, 0, 0, 0, 0};
inline constexpr ExtensionCallSite AddDataDevicesCall {{"AddDataDevices",     PoolInterface,       "AddDataDevs",        ChangeTimeoutMs, 1122, 1123, 1124, 1125, 1126}, 1121, 0, 1127, 1128};
inline constexpr ExtensionCallSite AddCacheListedCall {{"AddCacheDevices",    PoolInterface,       "AddCacheDevs",       ChangeTimeoutMs, 1132, 1133, 1134, 1135, 1136}, 1131, 0, 1137, 1138};
inline constexpr ExtensionCallSite SnapshotCall       {{"SnapshotFilesystem", PoolInterface,       "SnapshotFilesystem", ChangeTimeoutMs, 1143, 1144, 1145, 1146, 1147}, 1141, 1142, 1148, 1149};
inline constexpr ExtensionCallSite RenamePoolCall     {{"RenamePool",         PoolInterface,       "SetName",            ChangeTimeoutMs, 1152, 1153, 1154, 1155, 1156}, 1151, 0, 1157, 1158};
inline constexpr ExtensionCallSite RenameFilesystemCall{{"RenameFilesystem",  FilesystemInterface, "SetName",            ChangeTimeoutMs, 1162, 1163, 1164, 1165, 1166}, 1161, 0, 1167, 1168};
inline constexpr ExtensionCallSite DestroyFilesystemsCall{{"DestroyFilesystems", PoolInterface,    "DestroyFilesystems", ChangeTimeoutMs, 1173, 1174, 1175, 1176, 1177}, 1171, 1172, 1178, 1179};
// clang-format on

// Whether the first value of a change's reply follows a "changed" boolean (2.x, 3.x).
inline constexpr bool ResultsLeadWithChanged = false;

// The daemon's ALREADY_EXISTS.
inline constexpr uint16_t AlreadyExistsReturnCode = 2;

// A snapshot name in use, which 2.x and 3.x answer as "nothing to do".
inline constexpr uint32_t SnapshotNameInUseLine = 1150;
// GetDaemonApi's question to the bus, and the answer that no generation is there.
inline constexpr uint32_t DaemonApiCallFailedLine = 1191;
inline constexpr uint32_t DaemonApiNoOwnerLine = 1192;
// SetCallTimeouts' values out of range.
inline constexpr uint32_t QueryTimeoutRangeLine = 1181;
inline constexpr uint32_t ChangeTimeoutRangeLine = 1182;

}  // namespace DuravOd::Impl
