// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Common {

// Where an error was raised. The texts are static strings, never copied or freed.
struct ErrorLocation {
    uint64_t id;
    const char* file;
    const char* function;
    uint32_t line;
};

struct ErrorInfo;

// The operations of one record kind. Hosts reach the entries by position, so their order is
// part of the binary interface.
struct ErrorInfoKind {
    void (*Destroy)(ErrorInfo* record);
    ErrorInfo* (*Clone)(const ErrorInfo* record);
    void (*Describe)(std::u16string& text, const ErrorInfo* record);
    uint64_t (*GetIntField)(const ErrorInfo* record, const char* name);
    const char* (*GetTextField)(const ErrorInfo* record, const char* name);
    const void* (*GetOtherField)(const ErrorInfo* record, const char* name);
    const char* (*FieldNames)();
};

// Header of every error record. Kinds with fields append two 64-bit value words and then
// their texts; `size` covers the whole block.
struct ErrorInfo {
    uint64_t refcount;
    uint32_t code;
    ErrorInfo* cause;
    const ErrorInfoKind* kind;
    ErrorLocation location;
    uint32_t size;
};

static_assert(sizeof(ErrorLocation) == 32);
static_assert(offsetof(ErrorInfo, code) == 8);
static_assert(offsetof(ErrorInfo, cause) == 16);
static_assert(offsetof(ErrorInfo, kind) == 24);
static_assert(offsetof(ErrorInfo, location) == 32);
static_assert(offsetof(ErrorInfo, size) == 64);
static_assert(sizeof(ErrorInfo) == 72);

// Reference counts change only through full-ordered atomic read-modify-write.
inline void AddRef(ErrorInfo* record) noexcept {
    if (record != nullptr) {
        __atomic_fetch_add(&record->refcount, 1, __ATOMIC_SEQ_CST);
    }
}

// Drops one reference; a record whose last reference goes is destroyed and its cause released.
inline void ReleaseChain(ErrorInfo* record) noexcept {
    while (record != nullptr) {
        if (__atomic_fetch_sub(&record->refcount, 1, __ATOMIC_SEQ_CST) != 1) {
            return;
        }
        ErrorInfo* cause = record->cause;
        record->kind->Destroy(record);
        record = cause;
    }
}

}  // namespace Common
