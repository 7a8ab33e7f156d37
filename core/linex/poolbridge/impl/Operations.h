// SPDX-License-Identifier: MIT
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
                         const std::string& name, const std::vector<std::string>& devices,
                         std::string& poolPath);
Common::Error AddCacheDevices(const ClientChannel& channel, const ApiGeneration& api,
                              const std::string& poolPath, const std::vector<std::string>& devices);
Common::Error CreateFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                               const std::string& poolPath, const std::string& name,
                               std::string& filesystemPath);
Common::Error DestroyPool(const ClientChannel& channel, const ApiGeneration& api,
                          const std::string& poolPath);
Common::Error DestroyFilesystem(const ClientChannel& channel, const ApiGeneration& api,
                                const std::string& poolPath, const std::string& filesystemPath);

}  // namespace DuravOd::Impl
