#pragma once

#include "poolbridge/impl/DBusNames.h"

// The calls of the newer daemon generations. Their lines follow the 1.x call's: a 2.x site is
// the 1.x line plus 400, a 3.x site the 1.x line plus 700; what 1.x has no counterpart for
// stands from line 1300 on.
namespace DuravOd::Impl {

inline constexpr const char FindDaemonGenerationOperation[] = "FindDaemonGeneration";

// clang-format off
inline constexpr CallSite NameHasOwnerCall{.operation = FindDaemonGenerationOperation, .interface = BusDriverInterface, .member = "NameHasOwner", .timeoutMs = DefaultTimeout,
    .callFailedLine = 1305, .noArgumentsLine = 1307, .messageFailedLine = 1301, .appendFailedLine = 1302, .invalidTextLine = 1303, .busName = BusDriverName};
inline constexpr uint32_t NoGenerationLine = 1309;

inline constexpr CallSite GetDaemonVersion2Call{.operation = "GetDaemonVersion", .interface = PropertiesInterface, .member = "Get", .timeoutMs = DefaultTimeout,
    .callFailedLine = 772, .noArgumentsLine = 776, .messageFailedLine = 768, .appendFailedLine = 769, .invalidTextLine = 770, .busName = Stratis2BusName};
inline constexpr CallSite GetConfiguration2Call{.operation = "GetConfiguration", .interface = ObjectManagerInterface, .member = "GetManagedObjects", .timeoutMs = DefaultTimeout,
    .callFailedLine = 789, .noArgumentsLine = 793, .messageFailedLine = 785, .appendFailedLine = 786, .invalidTextLine = 787, .busName = Stratis2BusName};
inline constexpr CallSite FetchProperties2Call{.operation = "GetConfiguration", .interface = Stratis2FetchPropertiesInterface, .member = "GetProperties", .timeoutMs = DefaultTimeout,
    .callFailedLine = 799, .noArgumentsLine = 803, .messageFailedLine = 795, .appendFailedLine = 796, .invalidTextLine = 797, .busName = Stratis2BusName};
// An object of the 2.x reply whose key is no object path cannot be asked for its sizes.
inline constexpr uint32_t UnaskablePathLine = 805;
inline constexpr CallSite CreatePool2Call{.operation = "CreatePool", .interface = Stratis2ManagerInterface, .member = "CreatePool", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 827, .noArgumentsLine = 831, .messageFailedLine = 821, .appendFailedLine = 822, .invalidTextLine = 823, .busName = Stratis2BusName,
    .refusedLine = 838, .resultUnreadLine = 843, .nameInUseLine = 845};
inline constexpr CallSite AddCacheDevices2Call{.operation = "AddCacheDevices", .interface = Stratis2PoolInterface, .member = "AddCacheDevs", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 860, .noArgumentsLine = 864, .messageFailedLine = 854, .appendFailedLine = 855, .invalidTextLine = 856, .busName = Stratis2BusName,
    .refusedLine = 868, .resultUnreadLine = 870, .invalidPathLine = 850};
inline constexpr CallSite CreateFilesystem2Call{.operation = "CreateFilesystem", .interface = Stratis2PoolInterface, .member = "CreateFilesystems", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 884, .noArgumentsLine = 888, .messageFailedLine = 878, .appendFailedLine = 879, .invalidTextLine = 880, .busName = Stratis2BusName,
    .refusedLine = 895, .resultUnreadLine = 902, .nameInUseLine = 904, .invalidPathLine = 874};
inline constexpr CallSite DestroyPool2Call{.operation = "DestroyPool", .interface = Stratis2ManagerInterface, .member = "DestroyPool", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 919, .noArgumentsLine = 923, .messageFailedLine = 913, .appendFailedLine = 914, .invalidTextLine = 915, .busName = Stratis2BusName,
    .refusedLine = 927, .resultUnreadLine = 929, .invalidPathLine = 909};
inline constexpr CallSite DestroyFilesystem2Call{.operation = "DestroyFilesystem", .interface = Stratis2PoolInterface, .member = "DestroyFilesystems", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 947, .noArgumentsLine = 951, .messageFailedLine = 941, .appendFailedLine = 942, .invalidTextLine = 943, .busName = Stratis2BusName,
    .refusedLine = 955, .resultUnreadLine = 957, .invalidPathLine = 933, .invalidSecondPathLine = 935};

inline constexpr CallSite GetDaemonVersion3Call{.operation = "GetDaemonVersion", .interface = PropertiesInterface, .member = "Get", .timeoutMs = DefaultTimeout,
    .callFailedLine = 1072, .noArgumentsLine = 1076, .messageFailedLine = 1068, .appendFailedLine = 1069, .invalidTextLine = 1070, .busName = Stratis3BusName};
inline constexpr CallSite GetConfiguration3Call{.operation = "GetConfiguration", .interface = ObjectManagerInterface, .member = "GetManagedObjects", .timeoutMs = DefaultTimeout,
    .callFailedLine = 1089, .noArgumentsLine = 1093, .messageFailedLine = 1085, .appendFailedLine = 1086, .invalidTextLine = 1087, .busName = Stratis3BusName};
inline constexpr CallSite CreatePool3Call{.operation = "CreatePool", .interface = Stratis3ManagerInterface, .member = "CreatePool", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1127, .noArgumentsLine = 1131, .messageFailedLine = 1121, .appendFailedLine = 1122, .invalidTextLine = 1123, .busName = Stratis3BusName,
    .refusedLine = 1138, .resultUnreadLine = 1143, .nameInUseLine = 1145};
inline constexpr CallSite AddCacheDevices3Call{.operation = "AddCacheDevices", .interface = Stratis3PoolInterface, .member = "AddCacheDevs", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1160, .noArgumentsLine = 1164, .messageFailedLine = 1154, .appendFailedLine = 1155, .invalidTextLine = 1156, .busName = Stratis3BusName,
    .refusedLine = 1168, .resultUnreadLine = 1170, .invalidPathLine = 1150};
inline constexpr CallSite GetHasCache3Call{.operation = "AddCacheDevices", .interface = PropertiesInterface, .member = "Get", .timeoutMs = DefaultTimeout,
    .callFailedLine = 1315, .noArgumentsLine = 1317, .messageFailedLine = 1311, .appendFailedLine = 1312, .invalidTextLine = 1313, .busName = Stratis3BusName};
inline constexpr CallSite InitCache3Call{.operation = "AddCacheDevices", .interface = Stratis3PoolInterface, .member = "InitCache", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1327, .noArgumentsLine = 1331, .messageFailedLine = 1321, .appendFailedLine = 1322, .invalidTextLine = 1323, .busName = Stratis3BusName,
    .refusedLine = 1338, .resultUnreadLine = 1340};
inline constexpr CallSite CreateFilesystem3Call{.operation = "CreateFilesystem", .interface = Stratis3PoolInterface, .member = "CreateFilesystems", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1184, .noArgumentsLine = 1188, .messageFailedLine = 1178, .appendFailedLine = 1179, .invalidTextLine = 1180, .busName = Stratis3BusName,
    .refusedLine = 1195, .resultUnreadLine = 1202, .nameInUseLine = 1204, .invalidPathLine = 1174};
inline constexpr CallSite DestroyPool3Call{.operation = "DestroyPool", .interface = Stratis3ManagerInterface, .member = "DestroyPool", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1219, .noArgumentsLine = 1223, .messageFailedLine = 1213, .appendFailedLine = 1214, .invalidTextLine = 1215, .busName = Stratis3BusName,
    .refusedLine = 1227, .resultUnreadLine = 1229, .invalidPathLine = 1209};
inline constexpr CallSite DestroyFilesystem3Call{.operation = "DestroyFilesystem", .interface = Stratis3PoolInterface, .member = "DestroyFilesystems", .timeoutMs = ChangeTimeoutMs,
    .callFailedLine = 1247, .noArgumentsLine = 1251, .messageFailedLine = 1241, .appendFailedLine = 1242, .invalidTextLine = 1243, .busName = Stratis3BusName,
    .refusedLine = 1255, .resultUnreadLine = 1257, .invalidPathLine = 1233, .invalidSecondPathLine = 1235};

// Raised by the readers of the newer generations' replies.
inline constexpr uint32_t ByteSizeUnreadableLine = 1361;
inline constexpr uint32_t NameInUseRecordLine = 1363;
// clang-format on

}  // namespace DuravOd::Impl
