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

// The calls of the second host interface, at lines 1600 to 1699 of their own (1700 to 1899 for the same
// calls to 2.x and 3.x: the 1.x line plus 100 and plus 200). For them
// `pathUnreadLine` is the line when the first reply value, whatever it holds, cannot be read;
// RenameFilesystem's object is its filesystem, checked at `invalidFilesystemPathLine`, as are
// a snapshot's origin and the filesystems DestroyFilesystems takes.
// clang-format off
inline constexpr CallSite DetailsCall{
    .operation = "GetConfigurationDetails", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .timeoutMs = DefaultTimeout,
    .callFailedLine = 1611, .noArgumentsLine = 1612,
    .messageFailedLine = 1613, .appendFailedLine = 1614, .invalidTextLine = 1615};

inline constexpr CallSite AddDataDevicesCall{
    .operation = "AddDataDevices", .interface = PoolInterface, .member = "AddDataDevs",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1622, .noArgumentsLine = 1623,
    .messageFailedLine = 1624, .appendFailedLine = 1625, .invalidTextLine = 1626,
    .invalidPoolPathLine = 1621, .refusedLine = 1627, .pathUnreadLine = 1628};

inline constexpr CallSite AddCacheListedCall{
    .operation = "AddCacheDevices", .interface = PoolInterface, .member = "AddCacheDevs",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1632, .noArgumentsLine = 1633,
    .messageFailedLine = 1634, .appendFailedLine = 1635, .invalidTextLine = 1636,
    .invalidPoolPathLine = 1631, .refusedLine = 1637, .pathUnreadLine = 1638};

inline constexpr CallSite SnapshotCall{
    .operation = "SnapshotFilesystem", .interface = PoolInterface, .member = "SnapshotFilesystem",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1643, .noArgumentsLine = 1644,
    .messageFailedLine = 1645, .appendFailedLine = 1646, .invalidTextLine = 1647,
    .invalidPoolPathLine = 1641, .invalidFilesystemPathLine = 1642,
    .refusedLine = 1648, .pathUnreadLine = 1649};

inline constexpr CallSite RenamePoolCall{
    .operation = "RenamePool", .interface = PoolInterface, .member = "SetName",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1652, .noArgumentsLine = 1653,
    .messageFailedLine = 1654, .appendFailedLine = 1655, .invalidTextLine = 1656,
    .invalidPoolPathLine = 1651, .refusedLine = 1657, .pathUnreadLine = 1658};

inline constexpr CallSite RenameFilesystemCall{
    .operation = "RenameFilesystem", .interface = FilesystemInterface, .member = "SetName",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1662, .noArgumentsLine = 1663,
    .messageFailedLine = 1664, .appendFailedLine = 1665, .invalidTextLine = 1666,
    .invalidFilesystemPathLine = 1661, .refusedLine = 1667, .pathUnreadLine = 1668};

inline constexpr CallSite DestroyFilesystemsCall{
    .operation = "DestroyFilesystems", .interface = PoolInterface, .member = "DestroyFilesystems",
    .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1673, .noArgumentsLine = 1674,
    .messageFailedLine = 1675, .appendFailedLine = 1676, .invalidTextLine = 1677,
    .invalidPoolPathLine = 1671, .invalidFilesystemPathLine = 1672,
    .refusedLine = 1678, .pathUnreadLine = 1679};
// clang-format on

// The daemon's "nothing to do" to a snapshot whose name is in use, reported as its
// ALREADY_EXISTS refusal (the return code record's line).
inline constexpr RaiseSite SnapshotNameInUseSite{"SnapshotFilesystem", 1650};
// GetDaemonApi's question to the bus, and its answer that no daemon is there.
inline constexpr RaiseSite DaemonApiCallFailedSite{"GetDaemonApi", 1691};
inline constexpr RaiseSite DaemonApiNoOwnerSite{"GetDaemonApi", 1692};
// SetCallTimeouts' values out of range.
inline constexpr RaiseSite QueryTimeoutRangeSite{"SetCallTimeouts", 1681};
inline constexpr RaiseSite ChangeTimeoutRangeSite{"SetCallTimeouts", 1682};

}  // namespace DuravOd::Impl
