// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "common/Error.h"
#include "poolbridge/Export.h"
#include "poolbridge/StratisDetails.h"

namespace DuravOd {

// More of the daemon's API, beside StratisClient. The client that StratisClient::Create makes
// implements both interfaces; a host reaches this one from it with
//
//     auto extensions = std::dynamic_pointer_cast<DuravOd::StratisClientExtensions>(client);
//
// which shares the client's ownership and gives null for a client that does not implement it
// (a host's own test double of StratisClient, for example). A test double may implement both.
//
// The conventions are StratisClient's: every operation is one synchronous D-Bus call (the
// configuration query on a 2.x daemon adds its size requests, as GetConfiguration does); every
// failure is a Common::Error chain with codes and named fields; outputs are written only on
// success and a container output is replaced whole; a refusal by the daemon is
// StratisRequestFailed with the daemon's StratisReturnCode record ("RetCode", "Message") as
// its cause; text that is not valid UTF-8 and object paths that D-Bus refuses are errors and
// never sent. Where the daemon answers "nothing to do", the operation succeeds and its output
// says so. The order of the virtual functions is part of the binary interface.
class POOLBRIDGE_EXPORT StratisClientExtensions {
  public:
    // The bus name of the daemon's API generation the client talks to: "org.storage.stratis1",
    // "org.storage.stratis2" or "org.storage.stratis3". When the client has not needed to know
    // yet, it asks the bus which of them has an owner.
    virtual Common::Error GetDaemonApi(std::string& busName) = 0;

    // The whole configuration, as GetConfiguration reads it (one query, the same sorting and
    // placeholder pools, the same errors), into the records of StratisDetails.h.
    virtual Common::Error GetConfigurationDetails(std::vector<StratisPoolDetails>& pools) = 0;

    // Adds data devices to the pool. `addedBlockdevPaths` receives the object paths of the block
    // devices the daemon added, empty when every device was in the pool already.
    virtual Common::Error AddDataDevices(std::string const& poolPath,
                                         std::vector<std::string> const& devices,
                                         std::vector<std::string>& addedBlockdevPaths) = 0;

    // Adds cache devices to the pool, as StratisClient::AddCacheDevices does (creating the
    // cache first where the daemon's generation needs that), and hands out the object paths of
    // the block devices the daemon added: devices it skipped are not among them.
    virtual Common::Error AddCacheDevices(std::string const& poolPath,
                                          std::vector<std::string> const& devices,
                                          std::vector<std::string>& addedBlockdevPaths) = 0;

    // Snapshots the filesystem at `originPath` of the pool as a new filesystem named
    // `snapshotName`; `snapshotPath` receives its object path. A name in use is a refusal with
    // the daemon's ALREADY_EXISTS (return code 2) and the name, in every generation.
    virtual Common::Error SnapshotFilesystem(std::string const& poolPath,
                                             std::string const& originPath,
                                             std::string const& snapshotName,
                                             std::string& snapshotPath) = 0;

    // Renames the pool; `changed` is false when it already had that name.
    virtual Common::Error RenamePool(std::string const& poolPath, std::string const& newName,
                                     bool& changed) = 0;

    // Renames the filesystem; `changed` is false when it already had that name.
    virtual Common::Error RenameFilesystem(std::string const& filesystemPath,
                                           std::string const& newName, bool& changed) = 0;

    // Destroys the pool's filesystems at `filesystemPaths` in one call. `destroyedUuids`
    // receives the UUIDs of those the daemon destroyed; paths that name no filesystem of the
    // pool are skipped by the daemon and leave it shorter.
    virtual Common::Error DestroyFilesystems(std::string const& poolPath,
                                             std::vector<std::string> const& filesystemPaths,
                                             std::vector<std::string>& destroyedUuids) = 0;

    // How long this client waits for a reply, in milliseconds: `queryMs` for the queries,
    // `changeMs` for the calls that change the daemon's state. -1 is libdbus's default
    // (25 seconds); otherwise 0 to 1073741823, the range the daemon's own command-line tool
    // accepts. The defaults are -1 for queries and 120000 for changes. A value out of range is
    // a DBusFailure with "Name" org.freedesktop.DBus.Error.InvalidArgs, and nothing changes.
    virtual Common::Error SetCallTimeouts(int queryMs, int changeMs) = 0;

    virtual ~StratisClientExtensions() = default;
};

}  // namespace DuravOd
