#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisDetails.h"

// The second interface's operations as free functions on a connection, one file each.
namespace DuravOd::Impl {

Common::Error GetConfigurationDetails(DBusConnection* connection,
                                      std::vector<StratisPoolDetails>& pools);
Common::Error AddDataDevices(DBusConnection* connection, std::string const& poolPath,
                             std::vector<std::string> const& devices,
                             std::vector<std::string>& addedBlockdevPaths);
Common::Error AddCacheDevicesListed(DBusConnection* connection, std::string const& poolPath,
                                    std::vector<std::string> const& devices,
                                    std::vector<std::string>& addedBlockdevPaths);
Common::Error SnapshotFilesystem(DBusConnection* connection, std::string const& poolPath,
                                 std::string const& originPath, std::string const& snapshotName,
                                 std::string& snapshotPath);
Common::Error RenamePool(DBusConnection* connection, std::string const& poolPath,
                         std::string const& newName, bool& changed);
Common::Error RenameFilesystem(DBusConnection* connection, std::string const& filesystemPath,
                               std::string const& newName, bool& changed);
Common::Error DestroyFilesystems(DBusConnection* connection, std::string const& poolPath,
                                 std::vector<std::string> const& filesystemPaths,
                                 std::vector<std::string>& destroyedUuids);

// Steps two operations share: adding block devices of either tier, and renaming an object.
struct CallSite;
Common::Error AddBlockDevs(DBusConnection* connection, const CallSite& site,
                           std::string const& poolPath, std::vector<std::string> const& devices,
                           std::vector<std::string>& addedBlockdevPaths);
Common::Error SetName(DBusConnection* connection, const CallSite& site,
                      uint32_t CallSite::*invalidPathLine, std::string const& objectPath,
                      std::string const& newName, bool& changed);

}  // namespace DuravOd::Impl
