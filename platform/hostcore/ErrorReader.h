// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "common/Error.h"

// Readers of error chains for hosts. They look at records only through the header fields and
// the entries of each record's kind.
namespace Common {

// "DBusFailure", "UnexpectedReply", ... or null for a code this library does not raise.
COMMON_EXPORT const char* ErrorCodeName(uint32_t code) noexcept;

COMMON_EXPORT uint64_t ErrorIntField(const ErrorInfo* record, const char* name) noexcept;
COMMON_EXPORT const char* ErrorTextField(const ErrorInfo* record, const char* name) noexcept;
COMMON_EXPORT const char* ErrorFieldNames(const ErrorInfo* record) noexcept;

// One line: code name and value, function and line, then every named field.
COMMON_EXPORT std::string DescribeRecord(const ErrorInfo* record);

// The record of `error`'s chain with `code`, nearest the head first, or null.
COMMON_EXPORT const ErrorInfo* FindInChain(const Error& error, uint32_t code) noexcept;

}  // namespace Common
