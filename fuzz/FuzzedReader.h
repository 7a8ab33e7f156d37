#pragma once

#include <cstdint>

// Which of the library's readers an input of the reply fuzzer goes to: its first byte (modulo
// the count) chooses, the rest is the marshalled message. Seeds are written with these values,
// so new readers are added at the end.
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
    Count
};
