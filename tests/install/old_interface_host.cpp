// SPDX-License-Identifier: MIT
// A host written before the second interface: it includes the first interface's header alone,
// derives a test double of its own from StratisClient and calls the library's client through
// the same interface. It must build and run unchanged against the library of today.
#include <hostcore/ErrorReader.h>
#include <poolbridge/StratisClient.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingClient : public DuravOd::StratisClient {
  public:
    Common::Error GetDaemonVersion(std::string& version) override {
        version = "double";
        return Common::Error();
    }
    Common::Error GetConfiguration(std::vector<DuravOd::StratisPool>& pools) override {
        pools.assign(2, DuravOd::StratisPool{});
        return Common::Error();
    }
    Common::Error CreatePool(const std::string&, const std::vector<std::string>&,
                             std::string& poolPath) override {
        poolPath = "/double/pool";
        return Common::Error();
    }
    Common::Error AddCacheDevices(const std::string&, const std::vector<std::string>&) override {
        return Common::Error();
    }
    Common::Error CreateFilesystem(const std::string&, const std::string&,
                                   std::string& filesystemPath) override {
        filesystemPath = "/double/fs";
        return Common::Error();
    }
    Common::Error DestroyPool(const std::string&) override { return Common::Error(); }
    Common::Error DestroyFilesystem(const std::string&, const std::string&) override {
        return Common::Error();
    }
};

// What a host does with any StratisClient: a version and the pools.
int Report(DuravOd::StratisClient& client, const char* who) {
    std::string version;
    Common::Error error = client.GetDaemonVersion(version);
    if (error.Failed()) {
        const Common::ErrorInfo* head = error.Head();
        const char* name = Common::ErrorTextField(head, "Name");
        std::printf("%s: %s line %u, D-Bus error %s\n", who, head->location.function,
                    head->location.line, name ? name : "(none)");
        return 2;
    }
    std::vector<DuravOd::StratisPool> pools;
    if (client.GetConfiguration(pools).Failed()) {
        return 3;
    }
    std::printf("%s: version %s, %zu pools\n", who, version.c_str(), pools.size());
    return 0;
}

const DuravOd::StratisPool* FindPool(const std::vector<DuravOd::StratisPool>& pools,
                                     const std::string& path) {
    for (const DuravOd::StratisPool& pool : pools) {
        if (pool.ObjectPath == path) {
            return &pool;
        }
    }
    return nullptr;
}

// What a host does to change the daemon: a pool on `devices` with one filesystem, seen in the
// configuration, then both destroyed and gone from it.
int Cycle(DuravOd::StratisClient& client, const std::vector<std::string>& devices) {
    std::string poolPath;
    std::string filesystemPath;
    std::vector<DuravOd::StratisPool> pools;
    if (client.CreatePool("oldhost", devices, poolPath).Failed()) {
        return 10;
    }
    if (client.CreateFilesystem(poolPath, "data", filesystemPath).Failed()) {
        return 11;
    }
    if (client.GetConfiguration(pools).Failed()) {
        return 12;
    }
    const DuravOd::StratisPool* pool = FindPool(pools, poolPath);
    if (pool == nullptr || pool->Name != "oldhost" || pool->Volumes.size() != 1 ||
        pool->Volumes[0].ObjectPath != filesystemPath || pool->BlockDevs.size() != devices.size()) {
        return 13;
    }
    std::printf("created pool %s (%s sectors) with filesystem %s\n", pool->Name.c_str(),
                pool->TotalPhysicalSize.c_str(), pool->Volumes[0].Name.c_str());
    if (client.DestroyFilesystem(poolPath, filesystemPath).Failed() ||
        client.DestroyPool(poolPath).Failed()) {
        return 14;
    }
    if (client.GetConfiguration(pools).Failed() || FindPool(pools, poolPath) != nullptr) {
        return 15;
    }
    std::printf("destroyed them\n");
    return 0;
}

}  // namespace

// With "cycle DEVICE..." it also creates and destroys a pool and a filesystem.
int main(int argc, char** argv) {
    RecordingClient fake;
    if (Report(fake, "double") != 0) {
        return 4;
    }
    std::shared_ptr<DuravOd::StratisClient> client;
    if (DuravOd::StratisClient::Create(client).Failed()) {
        return 1;
    }
    int reported = Report(*client, "library");
    if (reported != 0 || argc < 3 || std::strcmp(argv[1], "cycle") != 0) {
        return reported;
    }
    return Cycle(*client, std::vector<std::string>(argv + 2, argv + argc));
}
