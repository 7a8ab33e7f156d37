// SPDX-License-Identifier: MIT
// A backup host on the second interface: it lists the pools with their state, sizes in bytes
// and the filesystems' creation times, and with three arguments (pool, filesystem, snapshot
// name) takes a snapshot of that filesystem to read the backup from.
#include <hostcore/ErrorReader.h>
#include <poolbridge/poolbridge.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int Fail(const char* what, const Common::Error& error) {
    const Common::ErrorInfo* head = error.Head();
    // A refusal carries the daemon's own answer as its cause.
    const Common::ErrorInfo* daemon = Common::FindInChain(error, Common::StratisReturnCode);
    if (daemon != nullptr) {
        std::fprintf(stderr, "%s: the daemon refused (return code %llu): %s\n", what,
                     static_cast<unsigned long long>(Common::ErrorIntField(daemon, "RetCode")),
                     Common::ErrorTextField(daemon, "Message"));
    } else {
        const char* name = Common::ErrorTextField(head, "Name");
        std::fprintf(stderr, "%s: code 0x%X at %s line %u, D-Bus error %s\n", what, head->code,
                     head->location.function, head->location.line, name ? name : "(none)");
    }
    return 2;
}

std::string Bytes(const std::optional<uint64_t>& bytes) {
    return bytes ? std::to_string(*bytes) + " B" : "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    std::shared_ptr<DuravOd::StratisClient> client;
    Common::Error error = DuravOd::StratisClient::Create(client);
    if (error.Failed()) {
        std::fprintf(stderr, "cannot connect:\n%s\n", error.Describe().c_str());
        return 1;
    }
    // The client Create makes implements the second interface too; the cast shares ownership.
    auto extensions = std::dynamic_pointer_cast<DuravOd::StratisClientExtensions>(client);
    if (extensions == nullptr) {
        std::fprintf(stderr, "this client has no second interface\n");
        return 1;
    }

    std::string api;
    if (error = extensions->GetDaemonApi(api); error.Failed()) {
        return Fail("no daemon", error);
    }
    std::printf("daemon API %s\n", api.c_str());

    std::vector<DuravOd::StratisPoolDetails> pools;
    if (error = extensions->GetConfigurationDetails(pools); error.Failed()) {
        return Fail("no configuration", error);
    }
    for (const DuravOd::StratisPoolDetails& pool : pools) {
        std::printf("pool %s: %s of %s used\n", pool.Name.c_str(),
                    Bytes(pool.TotalPhysicalUsedBytes).c_str(),
                    Bytes(pool.TotalPhysicalSizeBytes).c_str());
        for (const DuravOd::StratisVolumeDetails& volume : pool.Volumes) {
            long long created =
                volume.CreatedTime
                    ? static_cast<long long>(volume.CreatedTime->time_since_epoch().count())
                    : -1;
            std::printf("  filesystem %s, created %s (%lld s since 1970)\n", volume.Name.c_str(),
                        volume.Created.c_str(), created);
        }
    }
    if (argc != 4) {
        return 0;
    }

    for (const DuravOd::StratisPoolDetails& pool : pools) {
        for (const DuravOd::StratisVolumeDetails& volume : pool.Volumes) {
            if (pool.Name != argv[1] || volume.Name != argv[2]) {
                continue;
            }
            std::string snapshotPath;
            error = extensions->SnapshotFilesystem(pool.ObjectPath, volume.ObjectPath, argv[3],
                                                   snapshotPath);
            if (error.Failed()) {
                return Fail("no snapshot", error);
            }
            std::printf("snapshot %s at %s\n", argv[3], snapshotPath.c_str());
            return 0;
        }
    }
    std::fprintf(stderr, "no filesystem %s in a pool %s\n", argv[2], argv[1]);
    return 3;
}
