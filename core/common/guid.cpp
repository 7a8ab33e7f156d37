// SPDX-License-Identifier: MIT
// The GUID text parser of the common GUID module.
#include <cstdio>

#include "common/Guid.h"
#include "common/SafeAssert.h"

namespace Common {
namespace {

// Where the null-text check of this module reports itself.
constexpr const char GuidModulePath[] = "core/common/guid";
constexpr unsigned NullTextCheckLine = 88;

constexpr const char DashedGuidFormat[] = "%08X-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X";
constexpr int DashedGuidFields = 11;

}  // namespace

bool ParseGuid(Guid& out, const char* t) {
    if (t == nullptr) {
        ReportAssertionFailure("t", GuidModulePath, NullTextCheckLine);
        return false;
    }
    unsigned int data1 = 0;
    unsigned short data2 = 0;
    unsigned short data3 = 0;
    unsigned int data4[8] = {};
    const int fields =
        std::sscanf(t, DashedGuidFormat, &data1, &data2, &data3, &data4[0], &data4[1], &data4[2],
                    &data4[3], &data4[4], &data4[5], &data4[6], &data4[7]);
    if (fields != DashedGuidFields) {
        return false;
    }
    out.data1 = data1;
    out.data2 = data2;
    out.data3 = data3;
    for (int i = 0; i < 8; ++i) {
        out.data4[i] = static_cast<uint8_t>(data4[i]);
    }
    return true;
}

}  // namespace Common
