// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Which of the library's readers an input of the reply fuzzer goes to: its first byte (modulo
// the count) chooses, the rest is one or more marshalled messages back to back. The readers of
// values take the first message; an operation gets one message as the answer to each of its
// calls, in order. Seeds are written with these values, so new readers are added at the end.
enum class FuzzedReader : uint8_t {
    // The configuration walk, on each of the message's values.
    ManagedObjectsWalk,
    // The typed value and variant readers and the return code check, on each value.
    ValueReaders,
    // The daemon's result check after the first value.
    ResultAfterFirstValue,
    // Each operation's whole reply path: the message answers the operation's call on a real
    // connection.
    GetDaemonVersion,
    GetConfiguration,
    CreatePool,
    AddCacheDevices,
    CreateFilesystem,
    DestroyPool,
    DestroyFilesystem,
    // The readers of the shapes only the 2.x and 3.x daemons send, on each value: the leading
    // "changed" flag, option pairs, byte counts.
    NewerValueReaders,
    // The configuration walk of 2.x and 3.x objects, on each value.
    ManagedObjectsWalk2,
    ManagedObjectsWalk3,
    // One 2.x FetchProperties reply read into a pool's, a block device's and a filesystem's sizes.
    FetchedSizes,
    // The newer generations' operations through the call frame, as above.
    GetDaemonVersion3,
    GetConfiguration3,
    CreatePool2,
    CreatePool3,
    AddCacheDevices2,
    CreateFilesystem2,
    CreateFilesystem3,
    DestroyPool2,
    DestroyPool3,
    DestroyFilesystem2,
    DestroyFilesystem3,
    // The second interface's configuration walk into the detail records, on each value.
    DetailsWalk,
    // The second interface's operations through the call frame, as above.
    GetConfigurationDetails,
    AddDataDevices,
    AddCacheDevicesListed,
    SnapshotFilesystem,
    RenamePool,
    RenameFilesystem,
    DestroyFilesystems,
    // Operations of more than one call: the 2.x configuration (GetManagedObjects, then one
    // FetchProperties call per object, pipelined) and 3.x AddCacheDevices (HasCache, then
    // InitCache or AddCacheDevs).
    GetConfiguration2,
    AddCacheDevices3,
    // The second interface's walk and operations in the newer generations.
    DetailsWalk2,
    DetailsWalk3,
    GetConfigurationDetails2,
    GetConfigurationDetails3,
    AddDataDevices2,
    AddDataDevices3,
    AddCacheDevicesListed2,
    AddCacheDevicesListed3,
    SnapshotFilesystem2,
    SnapshotFilesystem3,
    RenamePool2,
    RenamePool3,
    RenameFilesystem2,
    RenameFilesystem3,
    DestroyFilesystems2,
    DestroyFilesystems3,
    Count
};
