#pragma once

#include <cstdint>

#include "common/ErrorInfo.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusNames.h"

// Every fixed raise site of the client: the shape of each of the seven calls with the lines of
// the errors raised for it, and the sites of the reply readers and the factory.
namespace DuravOd::Impl {

// libdbus's default reply timeout for the queries; two minutes for calls that change state.
inline constexpr int DefaultTimeout = -1;
inline constexpr int ChangeTimeoutMs = 120000;

// One call: its names, timeout and the lines of its errors; a line is 0 where the call raises
// no such error. `messageFailedLine`, `appendFailedLine` and `invalidTextLine` are this
// library's own sites for a message libdbus could not build and for text that is not valid
// UTF-8; `refusedLine` is the call's StratisRequestFailed when the daemon refuses, and
// `pathUnreadLine` the one when the reply's new object path cannot be read.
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
    uint32_t invalidPoolPathLine = 0;
    uint32_t invalidFilesystemPathLine = 0;
    uint32_t refusedLine = 0;
    uint32_t pathUnreadLine = 0;
};

// clang-format off
inline constexpr CallSite GetDaemonVersionCall{
    .operation = "GetDaemonVersion", .interface = PropertiesInterface, .member = "Get",
    .timeoutMs = DefaultTimeout,
    .callFailedLine = 372, .noArgumentsLine = 376,
    .messageFailedLine = 368, .appendFailedLine = 369, .invalidTextLine = 370};

inline constexpr CallSite GetConfigurationCall{
    .operation = "GetConfiguration", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .timeoutMs = DefaultTimeout,
    .callFailedLine = 389, .noArgumentsLine = 393,
    .messageFailedLine = 385, .appendFailedLine = 386, .invalidTextLine = 387};

inline constexpr CallSite CreatePoolCall{
    .operation = "CreatePool", .interface = ManagerInterface, .member = "CreatePool",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 427, .noArgumentsLine = 431,
    .messageFailedLine = 421, .appendFailedLine = 422, .invalidTextLine = 423,
    .refusedLine = 438, .pathUnreadLine = 443};

inline constexpr CallSite AddCacheDevicesCall{
    .operation = "AddCacheDevices", .interface = PoolInterface, .member = "AddCacheDevs",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 460, .noArgumentsLine = 464,
    .messageFailedLine = 454, .appendFailedLine = 455, .invalidTextLine = 456,
    .invalidPoolPathLine = 450, .refusedLine = 468};

inline constexpr CallSite CreateFilesystemCall{
    .operation = "CreateFilesystem", .interface = PoolInterface, .member = "CreateFilesystems",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 484, .noArgumentsLine = 488,
    .messageFailedLine = 478, .appendFailedLine = 479, .invalidTextLine = 480,
    .invalidPoolPathLine = 474, .refusedLine = 495, .pathUnreadLine = 502};

inline constexpr CallSite DestroyPoolCall{
    .operation = "DestroyPool", .interface = ManagerInterface, .member = "DestroyPool",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 519, .noArgumentsLine = 523,
    .messageFailedLine = 513, .appendFailedLine = 514, .invalidTextLine = 515,
    .invalidPoolPathLine = 509, .refusedLine = 527};

inline constexpr CallSite DestroyFilesystemCall{
    .operation = "DestroyFilesystem", .interface = PoolInterface, .member = "DestroyFilesystems",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 547, .noArgumentsLine = 551,
    .messageFailedLine = 541, .appendFailedLine = 542, .invalidTextLine = 543,
    .invalidPoolPathLine = 533, .invalidFilesystemPathLine = 535, .refusedLine = 555};
// clang-format on

// Where `call` raises the error whose line is its field `line`.
constexpr Common::ErrorLocation CallLocation(const CallSite& call, uint32_t CallSite::*line) {
    return ClientLocation(call.operation, call.*line);
}

// A raise site outside the calls: a function name of its own and a line.
struct RaiseSite {
    const char* function;
    uint32_t line;
};

inline constexpr RaiseSite BusErrorSite{"Init", 347};
inline constexpr RaiseSite NoConnectionSite{"Init", 349};
inline constexpr RaiseSite UnexpectedValueSite{"ExtractFromDBusValue", 87};
inline constexpr RaiseSite UnexpectedVariantSite{"ExtractFromDBusVariant", 107};
inline constexpr RaiseSite UnexpectedDictionarySite{"IterateDBusDict", 140};
inline constexpr RaiseSite BlockDevWithoutPoolSite{"AddBlockDev", 216};
inline constexpr RaiseSite VolumeWithoutPoolSite{"AddVolume", 246};
inline constexpr RaiseSite ReturnCodeSite{"CheckStratisMethodResult", 305};

constexpr Common::ErrorLocation ClientLocation(RaiseSite site) {
    return ClientLocation(site.function, site.line);
}

// The calls of the second host interface, at lines 1100 to 1299 of their own. For them
// `pathUnreadLine` is the line when the first reply value, whatever it holds, cannot be read;
// RenameFilesystem's object is its filesystem, checked at `invalidFilesystemPathLine`, as are
// a snapshot's origin and the filesystems DestroyFilesystems takes.
// clang-format off
inline constexpr CallSite DetailsCall{
    .operation = "GetConfigurationDetails", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .timeoutMs = DefaultTimeout,
    .callFailedLine = 1111, .noArgumentsLine = 1112,
    .messageFailedLine = 1113, .appendFailedLine = 1114, .invalidTextLine = 1115};

inline constexpr CallSite AddDataDevicesCall{
    .operation = "AddDataDevices", .interface = PoolInterface, .member = "AddDataDevs",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1122, .noArgumentsLine = 1123,
    .messageFailedLine = 1124, .appendFailedLine = 1125, .invalidTextLine = 1126,
    .invalidPoolPathLine = 1121, .refusedLine = 1127, .pathUnreadLine = 1128};

inline constexpr CallSite AddCacheListedCall{
    .operation = "AddCacheDevices", .interface = PoolInterface, .member = "AddCacheDevs",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1132, .noArgumentsLine = 1133,
    .messageFailedLine = 1134, .appendFailedLine = 1135, .invalidTextLine = 1136,
    .invalidPoolPathLine = 1131, .refusedLine = 1137, .pathUnreadLine = 1138};

inline constexpr CallSite SnapshotCall{
    .operation = "SnapshotFilesystem", .interface = PoolInterface, .member = "SnapshotFilesystem",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1143, .noArgumentsLine = 1144,
    .messageFailedLine = 1145, .appendFailedLine = 1146, .invalidTextLine = 1147,
    .invalidPoolPathLine = 1141, .invalidFilesystemPathLine = 1142,
    .refusedLine = 1148, .pathUnreadLine = 1149};

inline constexpr CallSite RenamePoolCall{
    .operation = "RenamePool", .interface = PoolInterface, .member = "SetName",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1152, .noArgumentsLine = 1153,
    .messageFailedLine = 1154, .appendFailedLine = 1155, .invalidTextLine = 1156,
    .invalidPoolPathLine = 1151, .refusedLine = 1157, .pathUnreadLine = 1158};

inline constexpr CallSite RenameFilesystemCall{
    .operation = "RenameFilesystem", .interface = FilesystemInterface, .member = "SetName",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1162, .noArgumentsLine = 1163,
    .messageFailedLine = 1164, .appendFailedLine = 1165, .invalidTextLine = 1166,
    .invalidFilesystemPathLine = 1161, .refusedLine = 1167, .pathUnreadLine = 1168};

inline constexpr CallSite DestroyFilesystemsCall{
    .operation = "DestroyFilesystems", .interface = PoolInterface, .member = "DestroyFilesystems",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1173, .noArgumentsLine = 1174,
    .messageFailedLine = 1175, .appendFailedLine = 1176, .invalidTextLine = 1177,
    .invalidPoolPathLine = 1171, .invalidFilesystemPathLine = 1172,
    .refusedLine = 1178, .pathUnreadLine = 1179};
// clang-format on

// The daemon's "nothing to do" to a snapshot whose name is in use, reported as its
// ALREADY_EXISTS refusal (the return code record's line).
inline constexpr RaiseSite SnapshotNameInUseSite{"SnapshotFilesystem", 1150};
// GetDaemonApi's question to the bus, and its answer that no daemon is there.
inline constexpr RaiseSite DaemonApiCallFailedSite{"GetDaemonApi", 1191};
inline constexpr RaiseSite DaemonApiNoOwnerSite{"GetDaemonApi", 1192};
// SetCallTimeouts' values out of range.
inline constexpr RaiseSite QueryTimeoutRangeSite{"SetCallTimeouts", 1181};
inline constexpr RaiseSite ChangeTimeoutRangeSite{"SetCallTimeouts", 1182};

}  // namespace DuravOd::Impl
