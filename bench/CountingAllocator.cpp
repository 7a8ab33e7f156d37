// SPDX-License-Identifier: MIT
// Replaces malloc and its relatives for the whole benchmark program: the shared libraries bind
// to the executable's definitions, which forward to glibc and count on the calling thread.
#include "CountingAllocator.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

thread_local bool counting = false;
thread_local Bench::HeapCounts counts;

[[maybe_unused]] void Allocated(void* block) {
    if (counting && block != nullptr) {
        ++counts.allocations;
        counts.liveBytes += static_cast<int64_t>(malloc_usable_size(block));
        if (counts.liveBytes > counts.peakBytes) {
            counts.peakBytes = counts.liveBytes;
        }
    }
}

[[maybe_unused]] void Freeing(void* block) {
    if (counting && block != nullptr) {
        ++counts.frees;
        counts.liveBytes -= static_cast<int64_t>(malloc_usable_size(block));
    }
}

}  // namespace

extern "C" {

// Referenced by the link options so that a static library member is never dropped.
int poolbridge_bench_counting_allocator = 0;

// Sanitizer builds bring their own malloc; there nothing is counted.
#ifndef POOLBRIDGE_BENCH_SANITIZED

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    Allocated(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    Allocated(block);
    return block;
}

void* realloc(void* block, size_t size) {
    if (block == nullptr) {
        return malloc(size);
    }
    int64_t before = counting ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (counting && (moved != nullptr || size == 0)) {
        counts.liveBytes -= before;
        if (moved != nullptr) {
            counts.liveBytes += static_cast<int64_t>(malloc_usable_size(moved));
            counts.peakBytes =
                counts.liveBytes > counts.peakBytes ? counts.liveBytes : counts.peakBytes;
        }
        if (moved != block) {
            ++counts.allocations;
            ++counts.frees;
        }
    }
    return moved;
}

void free(void* block) {
    Freeing(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    Allocated(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

#endif

}  // extern "C"

namespace Bench {

CountingScope::CountingScope() {
    counts = HeapCounts{};
    counting = true;
}

CountingScope::~CountingScope() {
    counting = false;
}

HeapCounts CountingScope::Counts() const {
    return counts;
}

}  // namespace Bench
