// SPDX-License-Identifier: MIT
#include "RecordChecksum.h"

#include <string>

namespace Bench {
namespace {

constexpr uint64_t FnvOffset = 14695981039346656037ULL;
constexpr uint64_t FnvPrime = 1099511628211ULL;

uint64_t Fnv(uint64_t hash, std::string_view text) {
    for (unsigned char byte : text) {
        hash = (hash ^ byte) * FnvPrime;
    }
    // A separator, so that ("ab", "c") and ("a", "bc") differ.
    return (hash ^ 0xFFu) * FnvPrime;
}

// The finaliser of splitmix64: spreads the bits before the hashes are added up.
uint64_t Mix(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

}  // namespace

uint64_t FieldHash(std::string_view objectPath, std::string_view field, std::string_view value) {
    return Mix(Fnv(Fnv(Fnv(FnvOffset, objectPath), field), value));
}

void ChecksumSink::Tier(std::string_view objectPath, uint16_t tier) {
    Field(objectPath, "Tier", std::to_string(tier));
}

uint64_t RecordsChecksum(const std::vector<DuravOd::StratisPool>& pools) {
    ChecksumSink sink;
    for (const DuravOd::StratisPool& pool : pools) {
        const std::string& path = pool.ObjectPath;
        sink.Field(path, "Uuid", pool.Uuid);
        sink.Field(path, "Name", pool.Name);
        sink.Field(path, "TotalPhysicalSize", pool.TotalPhysicalSize);
        sink.Field(path, "TotalPhysicalUsed", pool.TotalPhysicalUsed);
        for (const DuravOd::StratisBlockDev& dev : pool.BlockDevs) {
            sink.Field(dev.ObjectPath, "Pool", path);
            sink.Field(dev.ObjectPath, "Uuid", dev.Uuid);
            sink.Field(dev.ObjectPath, "Devnode", dev.Devnode);
            sink.Field(dev.ObjectPath, "TotalPhysicalSize", dev.TotalPhysicalSize);
            sink.Tier(dev.ObjectPath, dev.Tier);
        }
        for (const DuravOd::StratisVolume& volume : pool.Volumes) {
            sink.Field(volume.ObjectPath, "Pool", path);
            sink.Field(volume.ObjectPath, "Uuid", volume.Uuid);
            sink.Field(volume.ObjectPath, "Name", volume.Name);
            sink.Field(volume.ObjectPath, "Devnode", volume.Devnode);
            sink.Field(volume.ObjectPath, "Used", volume.Used);
        }
    }
    return sink.Sum();
}

}  // namespace Bench
