// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace Bench {

// What the program's malloc saw on one thread while counting was on there.
struct HeapCounts {
    uint64_t allocations = 0;  // malloc, calloc, aligned allocations, and realloc that moves
    uint64_t frees = 0;
    int64_t liveBytes = 0;  // usable bytes allocated minus usable bytes freed
    int64_t peakBytes = 0;  // highest liveBytes reached
};

// Counts every allocation made on the calling thread (by C++, libdbus, GLib, sd-bus alike)
// from construction to destruction. Scopes do not nest.
class CountingScope {
  public:
    CountingScope();
    ~CountingScope();
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;

    HeapCounts Counts() const;
};

}  // namespace Bench
