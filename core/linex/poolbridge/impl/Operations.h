#pragma once

#include <dbus/dbus.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisConfig.h"
#include "poolbridge/impl/ApiGeneration.h"

// The client's operations as free functions on a connection, one file each, carried out in
// the daemon generation `api` names.
namespace DuravOd::Impl {

Common::Error GetDaemonVersion(DBusConnection* connection, const ApiGeneration& api,
                               std::string& version);
Common::Error GetConfiguration(DBusConnection* connection, const ApiGeneration& api,
                               std::vector<StratisPool>& pools);
Common::Error CreatePool(DBusConnection* connection, const ApiGeneration& api,
                         std::string const& name, std::vector<std::string> const& devices,
                         std::string& poolPath);
Common::Error AddCacheDevices(DBusConnection* connection, const ApiGeneration& api,
                              std::string const& poolPath, std::vector<std::string> const& devices);
Common::Error CreateFilesystem(DBusConnection* connection, const ApiGeneration& api,
                               std::string const& poolPath, std::string const& name,
                               std::string& filesystemPath);
Common::Error DestroyPool(DBusConnection* connection, const ApiGeneration& api,
                          std::string const& poolPath);
Common::Error DestroyFilesystem(DBusConnection* connection, const ApiGeneration& api,
                                std::string const& poolPath, std::string const& filesystemPath);

}  // namespace DuravOd::Impl
