// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

namespace Common {

// Reports a failed internal check as "Assertion failed: <expression>, file <file>, line
// <line>" through `HandleSafeAssert`.
void ReportAssertionFailure(const char* expression, const char* file, unsigned line);

// Reports an unexpected system error number, prefixed by this module's file name and the
// place, with an optional context text, through `HandleSafeAssert`.
void ReportUnexpectedError(int errorNumber, const char* file, unsigned line, const char* context);

// Carries out the configured policy for one report: log and hand the message to the event
// hook, dump the stack, break into an attached debugger, abort. `expression` is null for
// reports that are not failed checks; `message` may be null. False when the facility is
// disabled or after a debugger break, true otherwise.
bool HandleSafeAssert(const char* expression, const char* file, unsigned line, const char* message);

}  // namespace Common
