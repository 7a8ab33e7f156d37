// SPDX-License-Identifier: MIT
// The client: a private system-bus connection, the daemon generation found on it, and the
// operations of both host interfaces.
#include <dbus/dbus.h>

#include <memory>
#include <utility>

#include "common/ErrorRecords.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/StratisClientExtensions.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/CallTemplates.h"
#include "poolbridge/impl/CallTimeoutRange.h"
#include "poolbridge/impl/ClientFactory.h"
#include "poolbridge/impl/DBusErrorRecord.h"
#include "poolbridge/impl/DaemonGeneration.h"
#include "poolbridge/impl/ExtensionOperations.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/SystemBusConnection.h"

namespace DuravOd {
namespace {

class DBusStratisClient : public StratisClient, public StratisClientExtensions {
  public:
    explicit DBusStratisClient(const Impl::CallTimeouts& timeouts) {
        channel_.timeouts = timeouts;
        channel_.templates = &templates_;
    }
    DBusStratisClient(const DBusStratisClient&) = delete;
    DBusStratisClient& operator=(const DBusStratisClient&) = delete;

    ~DBusStratisClient() override {
        if (channel_.connection != nullptr) {
            dbus_connection_close(channel_.connection);
            dbus_connection_unref(channel_.connection);
        }
    }

    Common::Error Init() {
        DBusError error;
        dbus_error_init(&error);
        channel_.connection = Impl::ConnectToSystemBus(channel_.timeouts.queryMs, error);
        if (dbus_error_is_set(&error)) {
            return Impl::MakeDBusError(Impl::ClientLocation(Impl::BusErrorSite), error);
        }
        if (channel_.connection == nullptr) {
            return Common::MakeError(Common::DBusFailure,
                                     Impl::ClientLocation(Impl::NoConnectionSite));
        }
        dbus_connection_set_exit_on_disconnect(channel_.connection, FALSE);
        return Common::SuccessError;
    }

    Common::Error GetDaemonVersion(std::string& version) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::GetDaemonVersion(channel_, api, version);
        });
    }
    Common::Error GetConfiguration(std::vector<StratisPool>& pools) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::GetConfiguration(channel_, api, pools);
        });
    }
    Common::Error CreatePool(const std::string& name, const std::vector<std::string>& devices,
                             std::string& poolPath) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::CreatePool(channel_, api, name, devices, poolPath);
        });
    }
    Common::Error AddCacheDevices(const std::string& poolPath,
                                  const std::vector<std::string>& devices) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::AddCacheDevices(channel_, api, poolPath, devices);
        });
    }
    Common::Error CreateFilesystem(const std::string& poolPath, const std::string& name,
                                   std::string& filesystemPath) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::CreateFilesystem(channel_, api, poolPath, name, filesystemPath);
        });
    }
    Common::Error DestroyPool(const std::string& poolPath) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::DestroyPool(channel_, api, poolPath);
        });
    }
    Common::Error DestroyFilesystem(const std::string& poolPath,
                                    const std::string& filesystemPath) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::DestroyFilesystem(channel_, api, poolPath, filesystemPath);
        });
    }

    Common::Error GetDaemonApi(std::string& busName) override {
        const Impl::ApiGeneration* api = nullptr;
        Common::Error result = Impl::IdentifyDaemon(channel_, generation_, api);
        if (!result.Failed()) {
            busName = api->busName;
        }
        return result;
    }
    Common::Error GetConfigurationDetails(std::vector<StratisPoolDetails>& pools) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::GetConfigurationDetails(channel_, api, pools);
        });
    }
    Common::Error AddDataDevices(const std::string& poolPath,
                                 const std::vector<std::string>& devices,
                                 std::vector<std::string>& addedBlockdevPaths) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::AddDataDevices(channel_, api, poolPath, devices, addedBlockdevPaths);
        });
    }
    Common::Error AddCacheDevices(const std::string& poolPath,
                                  const std::vector<std::string>& devices,
                                  std::vector<std::string>& addedBlockdevPaths) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::AddCacheDevicesListed(channel_, api, poolPath, devices,
                                               addedBlockdevPaths);
        });
    }
    Common::Error SnapshotFilesystem(const std::string& poolPath, const std::string& originPath,
                                     const std::string& snapshotName,
                                     std::string& snapshotPath) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::SnapshotFilesystem(channel_, api, poolPath, originPath, snapshotName,
                                            snapshotPath);
        });
    }
    Common::Error RenamePool(const std::string& poolPath, const std::string& newName,
                             bool& changed) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::RenamePool(channel_, api, poolPath, newName, changed);
        });
    }
    Common::Error RenameFilesystem(const std::string& filesystemPath, const std::string& newName,
                                   bool& changed) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::RenameFilesystem(channel_, api, filesystemPath, newName, changed);
        });
    }
    Common::Error DestroyFilesystems(const std::string& poolPath,
                                     const std::vector<std::string>& filesystemPaths,
                                     std::vector<std::string>& destroyedUuids) override {
        return OnDaemon([&](const Impl::ApiGeneration& api) {
            return Impl::DestroyFilesystems(channel_, api, poolPath, filesystemPaths,
                                            destroyedUuids);
        });
    }
    Common::Error SetCallTimeouts(int queryMs, int changeMs) override {
        return Impl::SetCallTimeouts(channel_.timeouts, queryMs, changeMs);
    }

  private:
    template <typename Operation>
    Common::Error OnDaemon(Operation&& operation) {
        return Impl::OnDaemon(channel_, generation_, std::forward<Operation>(operation));
    }

    Impl::CallTemplates templates_;
    Impl::ClientChannel channel_;
    Impl::DaemonGeneration generation_;
};

}  // namespace

Common::Error Impl::CreateClient(std::shared_ptr<StratisClient>& client,
                                 const Impl::CallTimeouts& timeouts) {
    auto* raw = new DBusStratisClient(timeouts);
    std::shared_ptr<StratisClient> created(raw);
    Common::Error result = raw->Init();
    if (!result.Failed()) {
        client = created;
    }
    return result;
}

Common::Error StratisClient::Create(std::shared_ptr<StratisClient>& client) {
    return Impl::CreateClient(client, Impl::CallTimeouts{});
}

}  // namespace DuravOd
