#pragma once

#include <dbus/dbus.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisConfig.h"
#include "poolbridge/impl/ApiGeneration.h"
#include "poolbridge/impl/ClientChannel.h"

// The client's operations as free functions on its channel, one file each, carried out in the
// daemon generation `api` names.
namespace DuravOd::Impl {

Common::Error GetDaemonVersion(const ClientChannel& channel, const ApiGeneration& api,
                               std::string& version);
Common::Error GetConfiguration(const ClientChannel& channel, const ApiGeneration& api,
                               std::vector<StratisPool>& pools);
Common::Error CreatePool(const ClientChannel& channel, const ApiGeneration& api,
                         std::string const& name, std::vector<std::string> const& devices,
                         std::string& poolPath);
Common::Error AddCacheDevices(const ClientChannel& channel, const ApiGeneration& api,
                              std::string const& poolPath, std::vector<std::string> const& devices);
Common::Error CreateFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                               std::string const& poolPath, std::string const& name,
                               std::string& filesystemPath);
Common::Error DestroyPool(const ClientChannel& channel, const ApiGeneration& api,
                          std::string const& poolPath);
Common::Error DestroyFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                                std::string const& poolPath, std::string const& filesystemPath);

}  // namespace DuravOd::Impl
