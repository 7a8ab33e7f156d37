#include "DaemonSession.h"

#include "ErrorExplanation.h"

namespace PoolbridgeCli {
namespace {

std::vector<SentText> Devices(const std::vector<std::string>& devices) {
    std::vector<SentText> sent;
    for (const std::string& device : devices) {
        sent.push_back({"DEVICE", device});
    }
    return sent;
}

}  // namespace

DuravOd::StratisClient& DaemonSession::Client(const std::string& action) {
    if (!client_) {
        ThrowIfFailed(DuravOd::StratisClient::Create(client_), action, {}, Stage::Connecting);
    }
    return *client_;
}

std::string DaemonSession::DaemonVersion(const std::string& action) {
    std::string version;
    ThrowIfFailed(Client(action).GetDaemonVersion(version), action);
    return version;
}

std::vector<DuravOd::StratisPool> DaemonSession::Configuration(const std::string& action) {
    std::vector<DuravOd::StratisPool> pools;
    ThrowIfFailed(Client(action).GetConfiguration(pools), action);
    return pools;
}

std::string DaemonSession::CreatePool(const std::string& name,
                                      const std::vector<std::string>& devices,
                                      const std::string& action) {
    std::string poolPath;
    std::vector<SentText> sent = Devices(devices);
    sent.insert(sent.begin(), {"NAME", name});
    ThrowIfFailed(Client(action).CreatePool(name, devices, poolPath), action, sent);
    return poolPath;
}

void DaemonSession::AddCacheDevices(const std::string& poolPath,
                                    const std::vector<std::string>& devices,
                                    const std::string& action) {
    ThrowIfFailed(Client(action).AddCacheDevices(poolPath, devices), action, Devices(devices));
}

std::string DaemonSession::CreateFilesystem(const std::string& poolPath, const std::string& name,
                                            const std::string& action) {
    std::string filesystemPath;
    ThrowIfFailed(Client(action).CreateFilesystem(poolPath, name, filesystemPath), action,
                  {{"NAME", name}});
    return filesystemPath;
}

void DaemonSession::DestroyPool(const std::string& poolPath, const std::string& action) {
    ThrowIfFailed(Client(action).DestroyPool(poolPath), action);
}

void DaemonSession::DestroyFilesystem(const std::string& poolPath,
                                      const std::string& filesystemPath,
                                      const std::string& action) {
    ThrowIfFailed(Client(action).DestroyFilesystem(poolPath, filesystemPath), action);
}

}  // namespace PoolbridgeCli
