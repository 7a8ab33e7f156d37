// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ErrorExplanation.h"
#include "Listing.h"
#include "poolbridge/poolbridge.h"

namespace PoolbridgeCli {

// The client's one connection to the daemon, made on first use. Every call takes the action
// a failure is reported under ("cannot list pools") and throws the explained Failure.
class DaemonSession {
  public:
    // `timeoutMs`: how long every call waits for its reply, -1 for libdbus's default; without
    // it, the library's own timeouts.
    explicit DaemonSession(std::optional<int> timeoutMs = std::nullopt) : timeoutMs_(timeoutMs) {}

    std::string DaemonVersion(const std::string& action);
    // The bus name of the daemon's API generation, such as "org.storage.stratis3".
    std::string DaemonApi(const std::string& action);
    // The API name when the session has talked to a daemon and it can tell; else nothing.
    std::optional<std::string> KnownApi();

    std::vector<Pool> Configuration(const std::string& action);
    std::string CreatePool(const std::string& name, const std::vector<std::string>& devices,
                           const std::string& action);
    // Each returns the object paths of the block devices the daemon added.
    std::vector<std::string> AddDataDevices(const std::string& poolPath,
                                            const std::vector<std::string>& devices,
                                            const std::string& action);
    std::vector<std::string> AddCacheDevices(const std::string& poolPath,
                                             const std::vector<std::string>& devices,
                                             const std::string& action);
    // False when the pool already had the name.
    bool RenamePool(const std::string& poolPath, const std::string& newName,
                    const std::string& action);
    void DestroyPool(const std::string& poolPath, const std::string& action);

    std::string CreateFilesystem(const std::string& poolPath, const std::string& name,
                                 const std::string& action);
    std::string SnapshotFilesystem(const std::string& poolPath, const std::string& originPath,
                                   const std::string& snapshotName, const std::string& action);
    bool RenameFilesystem(const std::string& filesystemPath, const std::string& newName,
                          const std::string& action);
    // The UUIDs of the filesystems the daemon destroyed.
    std::vector<std::string> DestroyFilesystems(const std::string& poolPath,
                                                const std::vector<std::string>& filesystemPaths,
                                                const std::string& action);

  private:
    // Throws the explained Failure when `error` failed.
    void Check(const Common::Error& error, const std::string& action,
               const std::vector<SentText>& sent = {});
    DuravOd::StratisClient& Client(const std::string& action);
    DuravOd::StratisClientExtensions& Extensions(const std::string& action);

    std::optional<int> timeoutMs_;
    std::shared_ptr<DuravOd::StratisClient> client_;
    std::shared_ptr<DuravOd::StratisClientExtensions> extensions_;
};

}  // namespace PoolbridgeCli
