// SPDX-License-Identifier: MIT
#include "common/StackWalker.h"

#include <execinfo.h>

#include <climits>
#include <cstdlib>

#include "common/StackRow.h"

namespace Common {
namespace {

constexpr size_t RowSize = 4096;

int CaptureLimit(uint32_t maxFrames) {
    return maxFrames > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(maxFrames);
}

}  // namespace

// Kept out of line so that frame 0 of every walk is this function.
__attribute__((noinline)) bool StackWalker::Walk() const {
    if (maxFrames == 0 || lineCallback == nullptr) {
        return false;
    }
    void** frames = static_cast<void**>(std::malloc(sizeof(void*) * maxFrames));
    if (frames == nullptr) {
        return false;
    }
    const int captured = backtrace(frames, CaptureLimit(maxFrames));
    char** lines = captured > 0 ? backtrace_symbols(frames, captured) : nullptr;
    bool result = false;
    if (lines != nullptr) {
        char row[RowSize];
        for (int index = 0; index < captured; ++index) {
            FormatStackRow(lines[index], row, sizeof(row));
            result = lineCallback(static_cast<unsigned>(index), row, userData);
            if (!result) {
                break;
            }
        }
    }
    std::free(lines);
    std::free(frames);
    return result;
}

}  // namespace Common
