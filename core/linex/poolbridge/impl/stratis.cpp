// The client: a private system-bus connection and the operations of both host interfaces on it.
#include <dbus/dbus.h>

#include <memory>

#include "common/ErrorRecords.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/StratisClientExtensions.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/CallTimeouts.h"
#include "poolbridge/impl/DBusErrorRecord.h"
#include "poolbridge/impl/DaemonApi.h"
#include "poolbridge/impl/ExtensionOperations.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd {
namespace {

class DBusStratisClient : public StratisClient, public StratisClientExtensions {
  public:
    DBusStratisClient() = default;
    DBusStratisClient(const DBusStratisClient&) = delete;
    DBusStratisClient& operator=(const DBusStratisClient&) = delete;

    ~DBusStratisClient() override {
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }

    Common::Error Init() {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
        if (dbus_error_is_set(&error)) {
            return Impl::MakeDBusError(Impl::ClientLocation(Impl::BusErrorSite), error);
        }
        if (connection_ == nullptr) {
            return Common::MakeError(Common::DBusFailure,
                                     Impl::ClientLocation(Impl::NoConnectionSite));
        }
        dbus_connection_set_exit_on_disconnect(connection_, FALSE);
        return Common::SuccessError;
    }

    Common::Error GetDaemonVersion(std::string& version) override {
        return Impl::GetDaemonVersion(connection_, version);
    }
    Common::Error GetConfiguration(std::vector<StratisPool>& pools) override {
        return Impl::GetConfiguration(connection_, pools);
    }
    Common::Error CreatePool(std::string const& name, std::vector<std::string> const& devices,
                             std::string& poolPath) override {
        return Impl::CreatePool(connection_, name, devices, poolPath);
    }
    Common::Error AddCacheDevices(std::string const& poolPath,
                                  std::vector<std::string> const& devices) override {
        return Impl::AddCacheDevices(connection_, poolPath, devices);
    }
    Common::Error CreateFilesystem(std::string const& poolPath, std::string const& name,
                                   std::string& filesystemPath) override {
        return Impl::CreateFilesystem(connection_, poolPath, name, filesystemPath);
    }
    Common::Error DestroyPool(std::string const& poolPath) override {
        return Impl::DestroyPool(connection_, poolPath);
    }
    Common::Error DestroyFilesystem(std::string const& poolPath,
                                    std::string const& filesystemPath) override {
        return Impl::DestroyFilesystem(connection_, poolPath, filesystemPath);
    }

    Common::Error GetDaemonApi(std::string& busName) override {
        return Impl::GetDaemonApi(connection_, busName);
    }
    Common::Error GetConfigurationDetails(std::vector<StratisPoolDetails>& pools) override {
        return Impl::GetConfigurationDetails(connection_, pools);
    }
    Common::Error AddDataDevices(std::string const& poolPath,
                                 std::vector<std::string> const& devices,
                                 std::vector<std::string>& addedBlockdevPaths) override {
        return Impl::AddDataDevices(connection_, poolPath, devices, addedBlockdevPaths);
    }
    Common::Error AddCacheDevices(std::string const& poolPath,
                                  std::vector<std::string> const& devices,
                                  std::vector<std::string>& addedBlockdevPaths) override {
        return Impl::AddCacheDevicesListed(connection_, poolPath, devices, addedBlockdevPaths);
    }
    Common::Error SnapshotFilesystem(std::string const& poolPath, std::string const& originPath,
                                     std::string const& snapshotName,
                                     std::string& snapshotPath) override {
        return Impl::SnapshotFilesystem(connection_, poolPath, originPath, snapshotName,
                                        snapshotPath);
    }
    Common::Error RenamePool(std::string const& poolPath, std::string const& newName,
                             bool& changed) override {
        return Impl::RenamePool(connection_, poolPath, newName, changed);
    }
    Common::Error RenameFilesystem(std::string const& filesystemPath, std::string const& newName,
                                   bool& changed) override {
        return Impl::RenameFilesystem(connection_, filesystemPath, newName, changed);
    }
    Common::Error DestroyFilesystems(std::string const& poolPath,
                                     std::vector<std::string> const& filesystemPaths,
                                     std::vector<std::string>& destroyedUuids) override {
        return Impl::DestroyFilesystems(connection_, poolPath, filesystemPaths, destroyedUuids);
    }
    Common::Error SetCallTimeouts(int queryMs, int changeMs) override {
        return Impl::SetCallTimeouts(timeouts_, queryMs, changeMs);
    }

  private:
    DBusConnection* connection_ = nullptr;
    Impl::CallTimeouts timeouts_;
};

}  // namespace

Common::Error StratisClient::Create(std::shared_ptr<StratisClient>& client) {
    auto* raw = new DBusStratisClient();
    std::shared_ptr<StratisClient> created(raw);
    Common::Error result = raw->Init();
    if (!result.Failed()) {
        client = created;
    }
    return result;
}

}  // namespace DuravOd
