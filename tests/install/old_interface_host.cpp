// SPDX-License-Identifier: MIT
// A host written before the second interface: it includes the first interface's header alone,
// derives a test double of its own from StratisClient and calls the library's client through
// the same interface. It must build and run unchanged against the library of today.
#include <hostcore/ErrorReader.h>
#include <poolbridge/StratisClient.h>

#include <cstdio>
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

}  // namespace

int main() {
    RecordingClient fake;
    if (Report(fake, "double") != 0) {
        return 4;
    }
    std::shared_ptr<DuravOd::StratisClient> client;
    if (DuravOd::StratisClient::Create(client).Failed()) {
        return 1;
    }
    return Report(*client, "library");
}
