// SPDX-License-Identifier: MIT
// The daemon's UUID text (32 hex digits, no dashes) as a GUID.
#include <cstring>

#include "common/Guid.h"
#include "poolbridge/StratisClient.h"

namespace DuravOd {
namespace {

constexpr size_t StratisUuidLength = 32;

// Zero-based start and length of each 8-4-4-4-12 group in the undashed text.
struct DigitGroup {
    size_t start;
    size_t length;
};
constexpr DigitGroup DigitGroups[] = {{0, 8}, {8, 4}, {12, 4}, {16, 4}, {20, 12}};

// Copies the digits unchanged, with a dash between groups; `dashed` holds 37 characters.
void InsertDashes(const std::string& uuid, char* dashed) {
    char* out = dashed;
    for (const DigitGroup& group : DigitGroups) {
        if (out != dashed) {
            *out++ = '-';
        }
        std::memcpy(out, uuid.data() + group.start, group.length);
        out += group.length;
    }
    *out = '\0';
}

}  // namespace

Common::Guid ConvertStratisUuid(const std::string& uuid) {
    if (uuid.size() != StratisUuidLength) {
        return Common::Guid{};
    }
    char dashed[StratisUuidLength + 4 + 1];
    InsertDashes(uuid, dashed);
    Common::Guid guid{};
    if (!Common::ParseGuid(guid, dashed)) {
        return Common::Guid{};
    }
    return guid;
}

}  // namespace DuravOd
