// SPDX-License-Identifier: MIT
// The two reporters: they format a message in a fixed buffer and hand it to the handler.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/ErrnoKeeper.h"
#include "common/ModulePath.h"
#include "common/SafeAssert.h"

namespace Common {
namespace {

constexpr size_t AssertionMessageSize = 540;
constexpr size_t UnexpectedErrorTextSize = 4096;

// glibc prints "(null)" for a null text; passing null to "%s" is not defined, so do it here.
const char* TextOrNull(const char* text) {
    return text != nullptr ? text : "(null)";
}

std::string ModuleNameOrEmpty() {
    try {
        return ModuleName();
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

}  // namespace

void ReportAssertionFailure(const char* expression, const char* file, unsigned line) {
    char message[AssertionMessageSize];
    const int written =
        std::snprintf(message, sizeof(message), "Assertion failed: %s, file %s, line %d",
                      TextOrNull(expression), TextOrNull(file), static_cast<int>(line));
    HandleSafeAssert(expression, file, line, written < 0 ? nullptr : message);
}

void ReportUnexpectedError(int errorNumber, const char* file, unsigned line, const char* context) {
    const ErrnoKeeper errnoKeeper;
    char errorText[UnexpectedErrorTextSize];
    const char* description = strerror_r(errorNumber, errorText, sizeof(errorText));
    const std::string module = ModuleNameOrEmpty();
    char message[UnexpectedErrorTextSize];
    const int written =
        std::snprintf(message, sizeof(message), "%s: %s:%u: %s%sUnexpected error: %s.",
                      module.c_str(), TextOrNull(file), line, context != nullptr ? context : "",
                      context != nullptr ? ": " : "", TextOrNull(description));
    HandleSafeAssert(nullptr, file, line, written < 0 ? nullptr : message);
}

}  // namespace Common
