#pragma once

#include <dbus/dbus.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisConfig.h"

// The client's operations as free functions on a connection, one file each.
namespace DuravOd::Impl {

Common::Error GetDaemonVersion(DBusConnection* connection, std::string& version);
Common::Error GetConfiguration(DBusConnection* connection, std::vector<StratisPool>& pools);
Common::Error CreatePool(DBusConnection* connection, std::string const& name,
                         std::vector<std::string> const& devices, std::string& poolPath);
Common::Error AddCacheDevices(DBusConnection* connection, std::string const& poolPath,
                              std::vector<std::string> const& devices);
Common::Error CreateFilesystem(DBusConnection* connection, std::string const& poolPath,
                               std::string const& name, std::string& filesystemPath);
Common::Error DestroyPool(DBusConnection* connection, std::string const& poolPath);
Common::Error DestroyFilesystem(DBusConnection* connection, std::string const& poolPath,
                                std::string const& filesystemPath);

}  // namespace DuravOd::Impl
