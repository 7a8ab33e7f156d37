// SPDX-License-Identifier: MIT
// A host that connects to the Stratis daemon, prints its version and pools, and shows how an
// error chain reads.
#include <hostcore/ErrorReader.h>
#include <poolbridge/poolbridge.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main() {
    std::shared_ptr<DuravOd::StratisClient> client;
    Common::Error error = DuravOd::StratisClient::Create(client);
    if (error.Failed()) {
        std::fprintf(stderr, "cannot connect:\n%s\n", error.Describe().c_str());
        return 1;
    }

    std::string version;
    error = client->GetDaemonVersion(version);
    if (error.Failed()) {
        const Common::ErrorInfo* head = error.Head();
        const char* name = Common::ErrorTextField(head, "Name");
        std::fprintf(stderr, "no version: code 0x%X at %s line %u, D-Bus error %s\n", head->code,
                     head->location.function, head->location.line, name ? name : "(none)");
        return 2;
    }
    std::printf("daemon version %s\n", version.c_str());

    std::vector<DuravOd::StratisPool> pools;
    if (client->GetConfiguration(pools).Failed()) {
        return 3;
    }
    for (const DuravOd::StratisPool& pool : pools) {
        std::printf("%s %s (%zu devices, %zu filesystems)\n", pool.ObjectPath.c_str(),
                    pool.Name.c_str(), pool.BlockDevs.size(), pool.Volumes.size());
    }
    return 0;
}
