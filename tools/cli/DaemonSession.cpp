// SPDX-License-Identifier: MIT
#include "DaemonSession.h"

#include "ErrorExplanation.h"
#include "Failure.h"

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

void DaemonSession::Check(const Common::Error& error, const std::string& action,
                          const std::vector<SentText>& sent) {
    if (!error.Failed()) {
        return;
    }
    throw ExplainError(error, action, sent);
}

DuravOd::StratisClient& DaemonSession::Client(const std::string& action) {
    if (!client_) {
        std::shared_ptr<DuravOd::StratisClient> client;
        ThrowIfFailed(DuravOd::StratisClient::Create(client), action, {}, Stage::Connecting);
        auto extensions = std::dynamic_pointer_cast<DuravOd::StratisClientExtensions>(client);
        if (extensions && timeoutMs_) {
            Check(extensions->SetCallTimeouts(*timeoutMs_, *timeoutMs_), action);
        }
        client_ = client;
        extensions_ = extensions;
    }
    return *client_;
}

DuravOd::StratisClientExtensions& DaemonSession::Extensions(const std::string& action) {
    Client(action);
    if (!extensions_) {
        throw Failure(FailureKind::UnexpectedReply,
                      action + ": the library does not offer this operation");
    }
    return *extensions_;
}

std::string DaemonSession::DaemonVersion(const std::string& action) {
    std::string version;
    Check(Client(action).GetDaemonVersion(version), action);
    return version;
}

std::string DaemonSession::DaemonApi(const std::string& action) {
    std::string api;
    Check(Extensions(action).GetDaemonApi(api), action);
    return api;
}

std::optional<std::string> DaemonSession::KnownApi() {
    std::string api;
    if (!extensions_ || extensions_->GetDaemonApi(api).Failed()) {
        return std::nullopt;
    }
    return api;
}

std::vector<Pool> DaemonSession::Configuration(const std::string& action) {
    std::vector<Pool> pools;
    Check(Extensions(action).GetConfigurationDetails(pools), action);
    return pools;
}

std::string DaemonSession::CreatePool(const std::string& name,
                                      const std::vector<std::string>& devices,
                                      const std::string& action) {
    std::string poolPath;
    std::vector<SentText> sent = Devices(devices);
    sent.insert(sent.begin(), {"NAME", name});
    Check(Client(action).CreatePool(name, devices, poolPath), action, sent);
    return poolPath;
}

std::vector<std::string> DaemonSession::AddDataDevices(const std::string& poolPath,
                                                       const std::vector<std::string>& devices,
                                                       const std::string& action) {
    std::vector<std::string> added;
    Check(Extensions(action).AddDataDevices(poolPath, devices, added), action, Devices(devices));
    return added;
}

std::vector<std::string> DaemonSession::AddCacheDevices(const std::string& poolPath,
                                                        const std::vector<std::string>& devices,
                                                        const std::string& action) {
    std::vector<std::string> added;
    Check(Extensions(action).AddCacheDevices(poolPath, devices, added), action, Devices(devices));
    return added;
}

bool DaemonSession::RenamePool(const std::string& poolPath, const std::string& newName,
                               const std::string& action) {
    bool changed = false;
    Check(Extensions(action).RenamePool(poolPath, newName, changed), action, {{"NEW", newName}});
    return changed;
}

void DaemonSession::DestroyPool(const std::string& poolPath, const std::string& action) {
    Check(Client(action).DestroyPool(poolPath), action);
}

std::string DaemonSession::CreateFilesystem(const std::string& poolPath, const std::string& name,
                                            const std::string& action) {
    std::string filesystemPath;
    Check(Client(action).CreateFilesystem(poolPath, name, filesystemPath), action,
          {{"NAME", name}});
    return filesystemPath;
}

std::string DaemonSession::SnapshotFilesystem(const std::string& poolPath,
                                              const std::string& originPath,
                                              const std::string& snapshotName,
                                              const std::string& action) {
    std::string snapshotPath;
    Check(Extensions(action).SnapshotFilesystem(poolPath, originPath, snapshotName, snapshotPath),
          action, {{"SNAPSHOT", snapshotName}});
    return snapshotPath;
}

bool DaemonSession::RenameFilesystem(const std::string& filesystemPath, const std::string& newName,
                                     const std::string& action) {
    bool changed = false;
    Check(Extensions(action).RenameFilesystem(filesystemPath, newName, changed), action,
          {{"NEW", newName}});
    return changed;
}

std::vector<std::string> DaemonSession::DestroyFilesystems(
    const std::string& poolPath, const std::vector<std::string>& filesystemPaths,
    const std::string& action) {
    std::vector<std::string> destroyed;
    Check(Extensions(action).DestroyFilesystems(poolPath, filesystemPaths, destroyed), action);
    return destroyed;
}

}  // namespace PoolbridgeCli
