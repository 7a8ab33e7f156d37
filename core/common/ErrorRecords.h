// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "common/Error.h"
#include "common/ErrorCodes.h"

namespace Common {

// Text that every record answers for the field "$module".
inline constexpr const char ModuleIdentity[] = "poolbridge_glxa64_4625";

// Size of a record of the field-bearing kinds before its texts: header and two value words.
inline constexpr uint32_t FieldRecordHeaderSize = sizeof(ErrorInfo) + 2 * sizeof(uint64_t);

extern const ErrorInfoKind BasicKind;
extern const ErrorInfoKind DBusErrorKind;
extern const ErrorInfoKind RetCodeKind;

// The record every failed allocation of a record falls back to. Never allocated, never freed.
extern ErrorInfo OutOfMemoryInfo;

// Process-wide success value; every successful operation returns a copy of it.
extern const Error SuccessError;

// Builds a basic record (code 0 gives success). Never throws.
Error MakeError(uint32_t code, ErrorLocation location) noexcept;

// Builds a `DBusErrorKind` record with copies of the D-Bus error's name and message.
// A null text is stored as the empty text. Never throws.
Error MakeDBusErrorRecord(const ErrorLocation& location, const char* name,
                          const char* message) noexcept;

// Builds a `RetCodeKind` record from the daemon's return code and message. Never throws.
Error MakeRetCodeRecord(const ErrorLocation& location, uint16_t returnCode,
                        std::string_view message) noexcept;

// Makes `error`'s head carry `cause`'s chain as its cause, copying the head first when shared.
void SetCause(Error& error, const Error& cause) noexcept;

// The value words of a field-bearing record.
inline uint64_t* ValueWords(ErrorInfo* record) noexcept {
    return reinterpret_cast<uint64_t*>(reinterpret_cast<unsigned char*>(record) +
                                       sizeof(ErrorInfo));
}
inline const uint64_t* ValueWords(const ErrorInfo* record) noexcept {
    return reinterpret_cast<const uint64_t*>(reinterpret_cast<const unsigned char*>(record) +
                                             sizeof(ErrorInfo));
}

}  // namespace Common
