#pragma once

#include <memory>
#include <string>
#include <vector>

#include "poolbridge/poolbridge.h"

namespace PoolbridgeCli {

// The client's one connection to the daemon, made on first use. Every call takes the action
// a failure is reported under ("cannot list pools") and throws the explained Failure.
class DaemonSession {
  public:
    std::string DaemonVersion(const std::string& action);
    std::vector<DuravOd::StratisPool> Configuration(const std::string& action);
    std::string CreatePool(const std::string& name, const std::vector<std::string>& devices,
                           const std::string& action);
    void AddCacheDevices(const std::string& poolPath, const std::vector<std::string>& devices,
                         const std::string& action);
    std::string CreateFilesystem(const std::string& poolPath, const std::string& name,
                                 const std::string& action);
    void DestroyPool(const std::string& poolPath, const std::string& action);
    void DestroyFilesystem(const std::string& poolPath, const std::string& filesystemPath,
                           const std::string& action);

  private:
    DuravOd::StratisClient& Client(const std::string& action);

    std::shared_ptr<DuravOd::StratisClient> client_;
};

}  // namespace PoolbridgeCli
