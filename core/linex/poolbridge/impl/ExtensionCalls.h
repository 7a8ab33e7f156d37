// SPDX-License-Identifier: MIT
#pragma once

#include "poolbridge/impl/ApiGeneration.h"
#include "poolbridge/impl/CallSites.h"

namespace DuravOd::Impl {

// The second interface's calls in one daemon generation; null where the generation has none.
struct ExtensionCalls {
    const CallSite* details;
    const CallSite* detailsFetch;
    const CallSite* addDataDevices;
    const CallSite* addCacheDevices;
    const CallSite* hasCache;
    const CallSite* initCache;
    const CallSite* snapshot;
    const CallSite* renamePool;
    const CallSite* renameFilesystem;
    const CallSite* destroyFilesystems;
};

inline constexpr ExtensionCalls Stratis1Extensions{
    &DetailsCall,  nullptr,         &AddDataDevicesCall,   &AddCacheListedCall,    nullptr, nullptr,
    &SnapshotCall, &RenamePoolCall, &RenameFilesystemCall, &DestroyFilesystemsCall};

// 2.x base AddCacheDevs makes the cache tier itself when the pool has none, as 1.x does.
inline constexpr ExtensionCalls Stratis2Extensions{&Details2Call,
                                                   &DetailsFetch2Call,
                                                   &AddDataDevices2Call,
                                                   &AddCacheListed2Call,
                                                   nullptr,
                                                   nullptr,
                                                   &Snapshot2Call,
                                                   &RenamePool2Call,
                                                   &RenameFilesystem2Call,
                                                   &DestroyFilesystems2Call};

inline constexpr ExtensionCalls Stratis3Extensions{
    &Details3Call,          nullptr,
    &AddDataDevices3Call,   &AddCacheListed3Call,
    &HasCacheListed3Call,   &InitCacheListed3Call,
    &Snapshot3Call,         &RenamePool3Call,
    &RenameFilesystem3Call, &DestroyFilesystems3Call};

constexpr const ExtensionCalls& ExtensionCallsOf(const ApiGeneration& api) {
    switch (api.major) {
        case 2:
            return Stratis2Extensions;
        case 3:
            return Stratis3Extensions;
        default:
            return Stratis1Extensions;
    }
}

// 2.x and 3.x lead the first value of a change's reply with a "changed" boolean.
constexpr bool ResultsLeadWithChanged(const ApiGeneration& api) {
    return api.major != Stratis1Api.major;
}

}  // namespace DuravOd::Impl
