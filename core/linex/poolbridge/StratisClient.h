// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Guid.h"
#include "poolbridge/Export.h"
#include "poolbridge/StratisConfig.h"

namespace DuravOd {

// A client of the Stratis daemon on the system bus. Every operation is one synchronous D-Bus
// call; outputs are written only on success. The order of the virtual functions is part of
// the binary interface.
class StratisClient {
  public:
    virtual Common::Error GetDaemonVersion(std::string& version) = 0;
    virtual Common::Error GetConfiguration(std::vector<StratisPool>& pools) = 0;
    virtual Common::Error CreatePool(std::string const& name,
                                     std::vector<std::string> const& devices,
                                     std::string& poolPath) = 0;
    virtual Common::Error AddCacheDevices(std::string const& poolPath,
                                          std::vector<std::string> const& devices) = 0;
    virtual Common::Error CreateFilesystem(std::string const& poolPath, std::string const& name,
                                           std::string& filesystemPath) = 0;
    virtual Common::Error DestroyPool(std::string const& poolPath) = 0;
    virtual Common::Error DestroyFilesystem(std::string const& poolPath,
                                            std::string const& filesystemPath) = 0;
    virtual ~StratisClient() = default;

    // Connects a new client to the system bus. On failure `client` keeps what it held.
    POOLBRIDGE_EXPORT static Common::Error Create(std::shared_ptr<StratisClient>& client);
};

// The daemon's 32-digit UUID text as a GUID; the zero GUID when it cannot be read.
POOLBRIDGE_EXPORT Common::Guid ConvertStratisUuid(const std::string& uuid);

}  // namespace DuravOd
