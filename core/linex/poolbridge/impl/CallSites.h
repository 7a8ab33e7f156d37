// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "common/ErrorInfo.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusNames.h"

// Every fixed raise site of the client: the shape of each of the seven calls with the lines of
// the errors raised for it, and the sites of the reply readers and the factory.
namespace DuravOd::Impl {

// One call: its names, whether it changes the daemon's state (which sets how long it waits for
// its reply) and the lines of its errors; a line is 0 where the call raises
// no such error. `messageFailedLine`, `appendFailedLine` and `invalidTextLine` are this
// library's own sites for a message libdbus could not build and for text that is not valid
// UTF-8; `refusedLine` is the call's StratisRequestFailed when the daemon refuses, and
// `pathUnreadLine` the one when the reply's new object path cannot be read. `busName` is the
// daemon generation's name the call goes to; `nameInUseLine` is the StratisRequestFailed of a
// newer daemon's create that found the name in use.
struct CallSite {
    const char* operation;
    const char* interface;
    const char* member;
    bool changesState;
    uint32_t callFailedLine;
    uint32_t noArgumentsLine;
    uint32_t messageFailedLine;
    uint32_t appendFailedLine;
    uint32_t invalidTextLine;
    uint32_t invalidPoolPathLine = 0;
    uint32_t invalidFilesystemPathLine = 0;
    uint32_t refusedLine = 0;
    uint32_t pathUnreadLine = 0;
    const char* busName = StratisBusName;
    uint32_t nameInUseLine = 0;
};

// clang-format off
inline constexpr CallSite GetDaemonVersionCall{
    .operation = "GetDaemonVersion", .interface = PropertiesInterface, .member = "Get",
    .changesState = false,
    .callFailedLine = 372, .noArgumentsLine = 376,
    .messageFailedLine = 368, .appendFailedLine = 369, .invalidTextLine = 370};

inline constexpr CallSite GetConfigurationCall{
    .operation = "GetConfiguration", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .changesState = false,
    .callFailedLine = 389, .noArgumentsLine = 393,
    .messageFailedLine = 385, .appendFailedLine = 386, .invalidTextLine = 387};

inline constexpr CallSite CreatePoolCall{
    .operation = "CreatePool", .interface = ManagerInterface, .member = "CreatePool",
    .changesState = true,
    .callFailedLine = 427, .noArgumentsLine = 431,
    .messageFailedLine = 421, .appendFailedLine = 422, .invalidTextLine = 423,
    .refusedLine = 438, .pathUnreadLine = 443};

inline constexpr CallSite AddCacheDevicesCall{
    .operation = "AddCacheDevices", .interface = PoolInterface, .member = "AddCacheDevs",
    .changesState = true,
    .callFailedLine = 460, .noArgumentsLine = 464,
    .messageFailedLine = 454, .appendFailedLine = 455, .invalidTextLine = 456,
    .invalidPoolPathLine = 450, .refusedLine = 468};

inline constexpr CallSite CreateFilesystemCall{
    .operation = "CreateFilesystem", .interface = PoolInterface, .member = "CreateFilesystems",
    .changesState = true,
    .callFailedLine = 484, .noArgumentsLine = 488,
    .messageFailedLine = 478, .appendFailedLine = 479, .invalidTextLine = 480,
    .invalidPoolPathLine = 474, .refusedLine = 495, .pathUnreadLine = 502};

inline constexpr CallSite DestroyPoolCall{
    .operation = "DestroyPool", .interface = ManagerInterface, .member = "DestroyPool",
    .changesState = true,
    .callFailedLine = 519, .noArgumentsLine = 523,
    .messageFailedLine = 513, .appendFailedLine = 514, .invalidTextLine = 515,
    .invalidPoolPathLine = 509, .refusedLine = 527};

inline constexpr CallSite DestroyFilesystemCall{
    .operation = "DestroyFilesystem", .interface = PoolInterface, .member = "DestroyFilesystems",
    .changesState = true,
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

// The calls of the second host interface, at lines 1600 to 1699 of their own for 1.x, and at
// the same lines plus 100 for 2.x and plus 200 for 3.x. For them `pathUnreadLine` is the line
// when the first reply value, whatever it holds, cannot be read; RenameFilesystem's object is
// its filesystem, checked at `invalidFilesystemPathLine`, as are a snapshot's origin and the
// filesystems DestroyFilesystems takes; `nameInUseLine` is a newer daemon's "nothing to do"
// to a snapshot whose name is in use.
// clang-format off
inline constexpr CallSite DetailsCall{
    .operation = "GetConfigurationDetails", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .changesState = false,
    .callFailedLine = 1611, .noArgumentsLine = 1612,
    .messageFailedLine = 1613, .appendFailedLine = 1614, .invalidTextLine = 1615,
    .busName = StratisBusName};

inline constexpr CallSite AddDataDevicesCall{
    .operation = "AddDataDevices", .interface = PoolInterface, .member = "AddDataDevs",
    .changesState = true,
    .callFailedLine = 1622, .noArgumentsLine = 1623,
    .messageFailedLine = 1624, .appendFailedLine = 1625, .invalidTextLine = 1626,
    .invalidPoolPathLine = 1621, .refusedLine = 1627, .pathUnreadLine = 1628, .busName = StratisBusName};

inline constexpr CallSite AddCacheListedCall{
    .operation = "AddCacheDevices", .interface = PoolInterface, .member = "AddCacheDevs",
    .changesState = true,
    .callFailedLine = 1632, .noArgumentsLine = 1633,
    .messageFailedLine = 1634, .appendFailedLine = 1635, .invalidTextLine = 1636,
    .invalidPoolPathLine = 1631, .refusedLine = 1637, .pathUnreadLine = 1638, .busName = StratisBusName};

inline constexpr CallSite SnapshotCall{
    .operation = "SnapshotFilesystem", .interface = PoolInterface, .member = "SnapshotFilesystem",
    .changesState = true,
    .callFailedLine = 1643, .noArgumentsLine = 1644,
    .messageFailedLine = 1645, .appendFailedLine = 1646, .invalidTextLine = 1647,
    .invalidPoolPathLine = 1641, .invalidFilesystemPathLine = 1642, .refusedLine = 1648, .pathUnreadLine = 1649, .busName = StratisBusName, .nameInUseLine = 1650};

inline constexpr CallSite RenamePoolCall{
    .operation = "RenamePool", .interface = PoolInterface, .member = "SetName",
    .changesState = true,
    .callFailedLine = 1652, .noArgumentsLine = 1653,
    .messageFailedLine = 1654, .appendFailedLine = 1655, .invalidTextLine = 1656,
    .invalidPoolPathLine = 1651, .refusedLine = 1657, .pathUnreadLine = 1658, .busName = StratisBusName};

inline constexpr CallSite RenameFilesystemCall{
    .operation = "RenameFilesystem", .interface = FilesystemInterface, .member = "SetName",
    .changesState = true,
    .callFailedLine = 1662, .noArgumentsLine = 1663,
    .messageFailedLine = 1664, .appendFailedLine = 1665, .invalidTextLine = 1666,
    .invalidFilesystemPathLine = 1661, .refusedLine = 1667, .pathUnreadLine = 1668, .busName = StratisBusName};

inline constexpr CallSite DestroyFilesystemsCall{
    .operation = "DestroyFilesystems", .interface = PoolInterface, .member = "DestroyFilesystems",
    .changesState = true,
    .callFailedLine = 1673, .noArgumentsLine = 1674,
    .messageFailedLine = 1675, .appendFailedLine = 1676, .invalidTextLine = 1677,
    .invalidPoolPathLine = 1671, .invalidFilesystemPathLine = 1672, .refusedLine = 1678, .pathUnreadLine = 1679, .busName = StratisBusName};

inline constexpr CallSite Details2Call{
    .operation = "GetConfigurationDetails", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .changesState = false,
    .callFailedLine = 1711, .noArgumentsLine = 1712,
    .messageFailedLine = 1713, .appendFailedLine = 1714, .invalidTextLine = 1715,
    .busName = Stratis2BusName};

inline constexpr CallSite AddDataDevices2Call{
    .operation = "AddDataDevices", .interface = Stratis2PoolInterface, .member = "AddDataDevs",
    .changesState = true,
    .callFailedLine = 1722, .noArgumentsLine = 1723,
    .messageFailedLine = 1724, .appendFailedLine = 1725, .invalidTextLine = 1726,
    .invalidPoolPathLine = 1721, .refusedLine = 1727, .pathUnreadLine = 1728, .busName = Stratis2BusName};

inline constexpr CallSite AddCacheListed2Call{
    .operation = "AddCacheDevices", .interface = Stratis2PoolInterface, .member = "AddCacheDevs",
    .changesState = true,
    .callFailedLine = 1732, .noArgumentsLine = 1733,
    .messageFailedLine = 1734, .appendFailedLine = 1735, .invalidTextLine = 1736,
    .invalidPoolPathLine = 1731, .refusedLine = 1737, .pathUnreadLine = 1738, .busName = Stratis2BusName};

inline constexpr CallSite Snapshot2Call{
    .operation = "SnapshotFilesystem", .interface = Stratis2PoolInterface, .member = "SnapshotFilesystem",
    .changesState = true,
    .callFailedLine = 1743, .noArgumentsLine = 1744,
    .messageFailedLine = 1745, .appendFailedLine = 1746, .invalidTextLine = 1747,
    .invalidPoolPathLine = 1741, .invalidFilesystemPathLine = 1742, .refusedLine = 1748, .pathUnreadLine = 1749, .busName = Stratis2BusName, .nameInUseLine = 1750};

inline constexpr CallSite RenamePool2Call{
    .operation = "RenamePool", .interface = Stratis2PoolInterface, .member = "SetName",
    .changesState = true,
    .callFailedLine = 1752, .noArgumentsLine = 1753,
    .messageFailedLine = 1754, .appendFailedLine = 1755, .invalidTextLine = 1756,
    .invalidPoolPathLine = 1751, .refusedLine = 1757, .pathUnreadLine = 1758, .busName = Stratis2BusName};

inline constexpr CallSite RenameFilesystem2Call{
    .operation = "RenameFilesystem", .interface = Stratis2FilesystemInterface, .member = "SetName",
    .changesState = true,
    .callFailedLine = 1762, .noArgumentsLine = 1763,
    .messageFailedLine = 1764, .appendFailedLine = 1765, .invalidTextLine = 1766,
    .invalidFilesystemPathLine = 1761, .refusedLine = 1767, .pathUnreadLine = 1768, .busName = Stratis2BusName};

inline constexpr CallSite DestroyFilesystems2Call{
    .operation = "DestroyFilesystems", .interface = Stratis2PoolInterface, .member = "DestroyFilesystems",
    .changesState = true,
    .callFailedLine = 1773, .noArgumentsLine = 1774,
    .messageFailedLine = 1775, .appendFailedLine = 1776, .invalidTextLine = 1777,
    .invalidPoolPathLine = 1771, .invalidFilesystemPathLine = 1772, .refusedLine = 1778, .pathUnreadLine = 1779, .busName = Stratis2BusName};

inline constexpr CallSite Details3Call{
    .operation = "GetConfigurationDetails", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .changesState = false,
    .callFailedLine = 1811, .noArgumentsLine = 1812,
    .messageFailedLine = 1813, .appendFailedLine = 1814, .invalidTextLine = 1815,
    .busName = Stratis3BusName};

inline constexpr CallSite AddDataDevices3Call{
    .operation = "AddDataDevices", .interface = Stratis3PoolInterface, .member = "AddDataDevs",
    .changesState = true,
    .callFailedLine = 1822, .noArgumentsLine = 1823,
    .messageFailedLine = 1824, .appendFailedLine = 1825, .invalidTextLine = 1826,
    .invalidPoolPathLine = 1821, .refusedLine = 1827, .pathUnreadLine = 1828, .busName = Stratis3BusName};

inline constexpr CallSite AddCacheListed3Call{
    .operation = "AddCacheDevices", .interface = Stratis3PoolInterface, .member = "AddCacheDevs",
    .changesState = true,
    .callFailedLine = 1832, .noArgumentsLine = 1833,
    .messageFailedLine = 1834, .appendFailedLine = 1835, .invalidTextLine = 1836,
    .invalidPoolPathLine = 1831, .refusedLine = 1837, .pathUnreadLine = 1838, .busName = Stratis3BusName};

inline constexpr CallSite Snapshot3Call{
    .operation = "SnapshotFilesystem", .interface = Stratis3PoolInterface, .member = "SnapshotFilesystem",
    .changesState = true,
    .callFailedLine = 1843, .noArgumentsLine = 1844,
    .messageFailedLine = 1845, .appendFailedLine = 1846, .invalidTextLine = 1847,
    .invalidPoolPathLine = 1841, .invalidFilesystemPathLine = 1842, .refusedLine = 1848, .pathUnreadLine = 1849, .busName = Stratis3BusName, .nameInUseLine = 1850};

inline constexpr CallSite RenamePool3Call{
    .operation = "RenamePool", .interface = Stratis3PoolInterface, .member = "SetName",
    .changesState = true,
    .callFailedLine = 1852, .noArgumentsLine = 1853,
    .messageFailedLine = 1854, .appendFailedLine = 1855, .invalidTextLine = 1856,
    .invalidPoolPathLine = 1851, .refusedLine = 1857, .pathUnreadLine = 1858, .busName = Stratis3BusName};

inline constexpr CallSite RenameFilesystem3Call{
    .operation = "RenameFilesystem", .interface = Stratis3FilesystemInterface, .member = "SetName",
    .changesState = true,
    .callFailedLine = 1862, .noArgumentsLine = 1863,
    .messageFailedLine = 1864, .appendFailedLine = 1865, .invalidTextLine = 1866,
    .invalidFilesystemPathLine = 1861, .refusedLine = 1867, .pathUnreadLine = 1868, .busName = Stratis3BusName};

inline constexpr CallSite DestroyFilesystems3Call{
    .operation = "DestroyFilesystems", .interface = Stratis3PoolInterface, .member = "DestroyFilesystems",
    .changesState = true,
    .callFailedLine = 1873, .noArgumentsLine = 1874,
    .messageFailedLine = 1875, .appendFailedLine = 1876, .invalidTextLine = 1877,
    .invalidPoolPathLine = 1871, .invalidFilesystemPathLine = 1872, .refusedLine = 1878, .pathUnreadLine = 1879, .busName = Stratis3BusName};

// 2.x: the sizes of the details query, fetched as GetConfiguration fetches them.
inline constexpr CallSite DetailsFetch2Call{
    .operation = "GetConfigurationDetails", .interface = Stratis2FetchPropertiesInterface, .member = "GetProperties",
    .changesState = false,
    .callFailedLine = 1716, .noArgumentsLine = 1717,
    .messageFailedLine = 1718, .appendFailedLine = 1719, .invalidTextLine = 1720,
    .busName = Stratis2BusName};

// 3.x: whether the pool has a cache yet, and the call that makes it.
inline constexpr CallSite HasCacheListed3Call{
    .operation = "AddCacheDevices", .interface = PropertiesInterface, .member = "Get",
    .changesState = false,
    .callFailedLine = 1881, .noArgumentsLine = 1882,
    .messageFailedLine = 1883, .appendFailedLine = 1884, .invalidTextLine = 1885,
    .busName = Stratis3BusName};
inline constexpr CallSite InitCacheListed3Call{
    .operation = "AddCacheDevices", .interface = Stratis3PoolInterface, .member = "InitCache",
    .changesState = true,
    .callFailedLine = 1892, .noArgumentsLine = 1893,
    .messageFailedLine = 1894, .appendFailedLine = 1895, .invalidTextLine = 1896,
    .invalidPoolPathLine = 1891, .refusedLine = 1897, .pathUnreadLine = 1898,
    .busName = Stratis3BusName};
// clang-format on

// A 2.x reply object whose key is no object path cannot be asked for its sizes.
inline constexpr RaiseSite DetailsUnaskablePathSite{"GetConfigurationDetails", 1710};
// SetCallTimeouts' values out of range.
inline constexpr RaiseSite QueryTimeoutRangeSite{"SetCallTimeouts", 1681};
inline constexpr RaiseSite ChangeTimeoutRangeSite{"SetCallTimeouts", 1682};

// The calls of the newer daemon generations. Their lines follow the 1.x call's: a 2.x site is
// the 1.x line plus 400, a 3.x site the 1.x line plus 700; what 1.x has no counterpart for
// stands from line 1300 on. `pathUnreadLine` is the line of a result that cannot be read.
inline constexpr const char FindDaemonGenerationOperation[] = "FindDaemonGeneration";

// clang-format off
inline constexpr CallSite NameHasOwnerCall{
    .operation = FindDaemonGenerationOperation, .interface = BusDriverInterface, .member = "NameHasOwner",
    .changesState = false,
    .callFailedLine = 1305, .noArgumentsLine = 1307,
    .messageFailedLine = 1301, .appendFailedLine = 1302, .invalidTextLine = 1303,
    .busName = BusDriverName};

inline constexpr CallSite GetDaemonVersion2Call{
    .operation = "GetDaemonVersion", .interface = PropertiesInterface, .member = "Get",
    .changesState = false,
    .callFailedLine = 772, .noArgumentsLine = 776,
    .messageFailedLine = 768, .appendFailedLine = 769, .invalidTextLine = 770,
    .busName = Stratis2BusName};

inline constexpr CallSite GetConfiguration2Call{
    .operation = "GetConfiguration", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .changesState = false,
    .callFailedLine = 789, .noArgumentsLine = 793,
    .messageFailedLine = 785, .appendFailedLine = 786, .invalidTextLine = 787,
    .busName = Stratis2BusName};

inline constexpr CallSite FetchProperties2Call{
    .operation = "GetConfiguration", .interface = Stratis2FetchPropertiesInterface, .member = "GetProperties",
    .changesState = false,
    .callFailedLine = 799, .noArgumentsLine = 803,
    .messageFailedLine = 795, .appendFailedLine = 796, .invalidTextLine = 797,
    .busName = Stratis2BusName};

inline constexpr CallSite CreatePool2Call{
    .operation = "CreatePool", .interface = Stratis2ManagerInterface, .member = "CreatePool",
    .changesState = true,
    .callFailedLine = 827, .noArgumentsLine = 831,
    .messageFailedLine = 821, .appendFailedLine = 822, .invalidTextLine = 823,
    .refusedLine = 838, .pathUnreadLine = 843,
    .busName = Stratis2BusName,
    .nameInUseLine = 845};

inline constexpr CallSite AddCacheDevices2Call{
    .operation = "AddCacheDevices", .interface = Stratis2PoolInterface, .member = "AddCacheDevs",
    .changesState = true,
    .callFailedLine = 860, .noArgumentsLine = 864,
    .messageFailedLine = 854, .appendFailedLine = 855, .invalidTextLine = 856,
    .invalidPoolPathLine = 850, .refusedLine = 868, .pathUnreadLine = 870,
    .busName = Stratis2BusName};

inline constexpr CallSite CreateFilesystem2Call{
    .operation = "CreateFilesystem", .interface = Stratis2PoolInterface, .member = "CreateFilesystems",
    .changesState = true,
    .callFailedLine = 884, .noArgumentsLine = 888,
    .messageFailedLine = 878, .appendFailedLine = 879, .invalidTextLine = 880,
    .invalidPoolPathLine = 874, .refusedLine = 895, .pathUnreadLine = 902,
    .busName = Stratis2BusName,
    .nameInUseLine = 904};

inline constexpr CallSite DestroyPool2Call{
    .operation = "DestroyPool", .interface = Stratis2ManagerInterface, .member = "DestroyPool",
    .changesState = true,
    .callFailedLine = 919, .noArgumentsLine = 923,
    .messageFailedLine = 913, .appendFailedLine = 914, .invalidTextLine = 915,
    .invalidPoolPathLine = 909, .refusedLine = 927, .pathUnreadLine = 929,
    .busName = Stratis2BusName};

inline constexpr CallSite DestroyFilesystem2Call{
    .operation = "DestroyFilesystem", .interface = Stratis2PoolInterface, .member = "DestroyFilesystems",
    .changesState = true,
    .callFailedLine = 947, .noArgumentsLine = 951,
    .messageFailedLine = 941, .appendFailedLine = 942, .invalidTextLine = 943,
    .invalidPoolPathLine = 933, .invalidFilesystemPathLine = 935, .refusedLine = 955, .pathUnreadLine = 957,
    .busName = Stratis2BusName};

inline constexpr CallSite GetDaemonVersion3Call{
    .operation = "GetDaemonVersion", .interface = PropertiesInterface, .member = "Get",
    .changesState = false,
    .callFailedLine = 1072, .noArgumentsLine = 1076,
    .messageFailedLine = 1068, .appendFailedLine = 1069, .invalidTextLine = 1070,
    .busName = Stratis3BusName};

inline constexpr CallSite GetConfiguration3Call{
    .operation = "GetConfiguration", .interface = ObjectManagerInterface, .member = "GetManagedObjects",
    .changesState = false,
    .callFailedLine = 1089, .noArgumentsLine = 1093,
    .messageFailedLine = 1085, .appendFailedLine = 1086, .invalidTextLine = 1087,
    .busName = Stratis3BusName};

inline constexpr CallSite CreatePool3Call{
    .operation = "CreatePool", .interface = Stratis3ManagerInterface, .member = "CreatePool",
    .changesState = true,
    .callFailedLine = 1127, .noArgumentsLine = 1131,
    .messageFailedLine = 1121, .appendFailedLine = 1122, .invalidTextLine = 1123,
    .refusedLine = 1138, .pathUnreadLine = 1143,
    .busName = Stratis3BusName,
    .nameInUseLine = 1145};

inline constexpr CallSite AddCacheDevices3Call{
    .operation = "AddCacheDevices", .interface = Stratis3PoolInterface, .member = "AddCacheDevs",
    .changesState = true,
    .callFailedLine = 1160, .noArgumentsLine = 1164,
    .messageFailedLine = 1154, .appendFailedLine = 1155, .invalidTextLine = 1156,
    .invalidPoolPathLine = 1150, .refusedLine = 1168, .pathUnreadLine = 1170,
    .busName = Stratis3BusName};

inline constexpr CallSite GetHasCache3Call{
    .operation = "AddCacheDevices", .interface = PropertiesInterface, .member = "Get",
    .changesState = false,
    .callFailedLine = 1315, .noArgumentsLine = 1317,
    .messageFailedLine = 1311, .appendFailedLine = 1312, .invalidTextLine = 1313,
    .busName = Stratis3BusName};

inline constexpr CallSite InitCache3Call{
    .operation = "AddCacheDevices", .interface = Stratis3PoolInterface, .member = "InitCache",
    .changesState = true,
    .callFailedLine = 1327, .noArgumentsLine = 1331,
    .messageFailedLine = 1321, .appendFailedLine = 1322, .invalidTextLine = 1323,
    .refusedLine = 1338, .pathUnreadLine = 1340,
    .busName = Stratis3BusName};

inline constexpr CallSite CreateFilesystem3Call{
    .operation = "CreateFilesystem", .interface = Stratis3PoolInterface, .member = "CreateFilesystems",
    .changesState = true,
    .callFailedLine = 1184, .noArgumentsLine = 1188,
    .messageFailedLine = 1178, .appendFailedLine = 1179, .invalidTextLine = 1180,
    .invalidPoolPathLine = 1174, .refusedLine = 1195, .pathUnreadLine = 1202,
    .busName = Stratis3BusName,
    .nameInUseLine = 1204};

inline constexpr CallSite DestroyPool3Call{
    .operation = "DestroyPool", .interface = Stratis3ManagerInterface, .member = "DestroyPool",
    .changesState = true,
    .callFailedLine = 1219, .noArgumentsLine = 1223,
    .messageFailedLine = 1213, .appendFailedLine = 1214, .invalidTextLine = 1215,
    .invalidPoolPathLine = 1209, .refusedLine = 1227, .pathUnreadLine = 1229,
    .busName = Stratis3BusName};

inline constexpr CallSite DestroyFilesystem3Call{
    .operation = "DestroyFilesystem", .interface = Stratis3PoolInterface, .member = "DestroyFilesystems",
    .changesState = true,
    .callFailedLine = 1247, .noArgumentsLine = 1251,
    .messageFailedLine = 1241, .appendFailedLine = 1242, .invalidTextLine = 1243,
    .invalidPoolPathLine = 1233, .invalidFilesystemPathLine = 1235, .refusedLine = 1255, .pathUnreadLine = 1257,
    .busName = Stratis3BusName};

// clang-format on

// The bus's answer that no generation is there, for IdentifyDaemon.
inline constexpr RaiseSite NoGenerationSite{FindDaemonGenerationOperation, 1309};
// An object of a 2.x reply whose key is no object path cannot be asked for its sizes.
inline constexpr RaiseSite UnaskablePathSite{"GetConfiguration", 805};
// A newer daemon's byte count that is not whole 512-byte sectors.
inline constexpr RaiseSite ByteSizeUnreadableSite{"SectorsFromBytes", 1361};
// The return code record of a newer daemon's create that found the name in use.
inline constexpr RaiseSite NameInUseRecordSite{"CheckChangedResult", 1363};

}  // namespace DuravOd::Impl
