// SPDX-License-Identifier: MIT
#include "Populate.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

namespace PoolbridgeSim {
namespace {

std::uint32_t ParseCount(std::string_view field, std::string_view whole) {
    std::uint32_t count = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), count);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
        throw std::invalid_argument(
            fmt::format("expected POOLS:FILESYSTEMS:BLOCKDEVS, got \"{}\"", whole));
    }
    return count;
}

template <typename Value>
void Require(const MethodOutcome<Value>& outcome) {
    if (outcome.returnCode != ReturnCode::Ok) {
        throw std::runtime_error(fmt::format("populate refused with return code {}: {}",
                                             static_cast<unsigned>(outcome.returnCode),
                                             outcome.message));
    }
}

}  // namespace

PopulateSpec ParsePopulateSpec(std::string_view text, std::uint64_t maximumObjects) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) {
        throw std::invalid_argument(
            fmt::format("expected POOLS:FILESYSTEMS:BLOCKDEVS, got \"{}\"", text));
    }
    PopulateSpec spec;
    spec.pools = ParseCount(text.substr(0, first), text);
    spec.filesystemsPerPool = ParseCount(text.substr(first + 1, second - first - 1), text);
    spec.blockDevsPerPool = ParseCount(text.substr(second + 1), text);
    if (spec.pools > 0 && spec.blockDevsPerPool == 0) {
        throw std::invalid_argument("every pool needs at least one block device");
    }
    const std::uint64_t objects =
        std::uint64_t{spec.pools} *
        (1 + std::uint64_t{spec.filesystemsPerPool} + std::uint64_t{spec.blockDevsPerPool});
    if (objects > maximumObjects) {
        throw std::invalid_argument(
            fmt::format("{} objects requested, at most {}", objects, maximumObjects));
    }
    return spec;
}

void Populate(SimModel& model, const PopulateSpec& spec) {
    for (std::uint32_t pool = 1; pool <= spec.pools; ++pool) {
        std::vector<std::string> devices;
        for (std::uint32_t disk = 1; disk <= spec.blockDevsPerPool; ++disk) {
            devices.push_back(fmt::format("/dev/sim/pool{}-disk{}", pool, disk));
        }
        const auto created = model.CreatePool(fmt::format("pool{}", pool), {}, devices);
        Require(created);
        if (spec.filesystemsPerPool > DefaultFilesystemLimit) {
            model.SetFilesystemLimit(*model.Naming().NumberOf(created.value.poolPath),
                                     spec.filesystemsPerPool);
        }
        for (std::uint32_t filesystem = 1; filesystem <= spec.filesystemsPerPool; ++filesystem) {
            Require(
                model.CreateFilesystems(created.value.poolPath, {fmt::format("fs{}", filesystem)}));
        }
    }
}

}  // namespace PoolbridgeSim
