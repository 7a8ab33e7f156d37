// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisDetails.h"
#include "poolbridge/impl/ApiGeneration.h"
#include "poolbridge/impl/ClientChannel.h"

// The second interface's operations as free functions on a channel, one file each, carried out
// in the daemon generation `api` names.
namespace DuravOd::Impl {

Common::Error GetConfigurationDetails(const ClientChannel& channel, const ApiGeneration& api,
                                      std::vector<StratisPoolDetails>& pools);
Common::Error AddDataDevices(const ClientChannel& channel, const ApiGeneration& api,
                             const std::string& poolPath, const std::vector<std::string>& devices,
                             std::vector<std::string>& addedBlockdevPaths);
Common::Error AddCacheDevicesListed(const ClientChannel& channel, const ApiGeneration& api,
                                    const std::string& poolPath,
                                    const std::vector<std::string>& devices,
                                    std::vector<std::string>& addedBlockdevPaths);
Common::Error SnapshotFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                                 const std::string& poolPath, const std::string& originPath,
                                 const std::string& snapshotName, std::string& snapshotPath);
Common::Error RenamePool(const ClientChannel& channel, const ApiGeneration& api,
                         const std::string& poolPath, const std::string& newName, bool& changed);
Common::Error RenameFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                               const std::string& filesystemPath, const std::string& newName,
                               bool& changed);
Common::Error DestroyFilesystems(const ClientChannel& channel, const ApiGeneration& api,
                                 const std::string& poolPath,
                                 const std::vector<std::string>& filesystemPaths,
                                 std::vector<std::string>& destroyedUuids);

// Steps two operations share: adding block devices of either tier, and renaming an object.
Common::Error AddBlockDevs(const ClientChannel& channel, const CallSite& site, bool leadingChanged,
                           const std::string& poolPath, const std::vector<std::string>& devices,
                           std::vector<std::string>& addedBlockdevPaths);
Common::Error SetName(const ClientChannel& channel, const CallSite& site, bool leadingChanged,
                      uint32_t CallSite::*invalidPathLine, const std::string& objectPath,
                      const std::string& newName, bool& changed);

}  // namespace DuravOd::Impl
