// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ClientChannel.h"

namespace DuravOd::Impl {

// One object to ask FetchProperties for, and where its answers go; a null field is not asked
// for.
struct SizeRequest {
    const std::string* path;
    const std::vector<std::string>* keys;
    std::string* totalSize = nullptr;
    std::string* totalUsed = nullptr;
    std::string* used = nullptr;
};

// How the byte sizes TotalPhysicalSize and TotalPhysicalUsed are stored; "Used" is always kept
// in bytes.
enum class ByteSizes { AsGiven, InSectors };

SizeRequest PoolSizeRequest(std::string& path, std::string& totalSize, std::string& totalUsed);
SizeRequest BlockDevSizeRequest(std::string& path, std::string& totalSize);
SizeRequest VolumeSizeRequest(std::string& path, std::string& used);

// Every pool (but placeholders, which have no path), block device and filesystem of `pools`.
template <typename Pool>
std::vector<SizeRequest> SizeRequests(std::vector<Pool>& pools) {
    std::vector<SizeRequest> requests;
    for (Pool& pool : pools) {
        if (!pool.ObjectPath.empty()) {
            requests.push_back(
                PoolSizeRequest(pool.ObjectPath, pool.TotalPhysicalSize, pool.TotalPhysicalUsed));
        }
        for (auto& blockDev : pool.BlockDevs) {
            requests.push_back(
                BlockDevSizeRequest(blockDev.ObjectPath, blockDev.TotalPhysicalSize));
        }
        for (auto& volume : pool.Volumes) {
            requests.push_back(VolumeSizeRequest(volume.ObjectPath, volume.Used));
        }
    }
    return requests;
}

// Reads one object's reply (a{s(bv)}, standing at `reply`) into the request's fields. Keys the
// daemon added beyond those asked for are skipped unread.
Common::Error ReadSizes(const SizeRequest& request, const DBusMessageIter& reply, ByteSizes sizes);

// Asks every request's object, pipelined with `call`. A path libdbus would refuse fails at
// `unaskablePath` before anything is sent; `keysArgument` names the key list in a refusal.
Common::Error FetchRequestedSizes(const ClientChannel& channel, const CallSite& call,
                                  const RaiseSite& unaskablePath, const char* keysArgument,
                                  const std::vector<SizeRequest>& requests, ByteSizes sizes);

}  // namespace DuravOd::Impl
