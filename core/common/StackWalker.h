// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace Common {

// Captures the calling thread's stack and hands one readable row per frame to a callback,
// innermost frame (the walker's own) first.
struct StackWalker {
    using LineCallback = bool (*)(unsigned index, const char* row, void* userData);

    uint32_t maxFrames;
    LineCallback lineCallback;
    void* userData;

    // The last callback result (false stops the walk early), or false when no frame could
    // be captured or symbolised.
    [[nodiscard]] bool Walk() const;
};

}  // namespace Common
