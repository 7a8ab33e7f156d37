// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>

namespace Common {

// Action bits of `SafeAssertFlags`, each named after the word that sets it in
// ORVANT_SAFE_ASSERT.
inline constexpr int64_t SafeAssertBreak = 0x01;
inline constexpr int64_t SafeAssertDebug = 0x02;
inline constexpr int64_t SafeAssertLog = 0x04;
inline constexpr int64_t SafeAssertEvent = 0x08;
inline constexpr int64_t SafeAssertMsgBox = 0x10;
inline constexpr int64_t SafeAssertAbort = 0x20;
inline constexpr int64_t SafeAssertStack = 0x40;
// The actions a stack dump can send its rows to.
inline constexpr int64_t SafeAssertStackOutputs = SafeAssertDebug | SafeAssertLog | SafeAssertEvent;
inline constexpr int64_t SafeAssertDefaultFlags =
    SafeAssertDebug | SafeAssertLog | SafeAssertEvent | SafeAssertStack;
// Every action off: a report returns at once.
inline constexpr int64_t SafeAssertDisabled = -1;

// Values of `SafeAssertLogSink`; any other value sends log lines nowhere.
inline constexpr int64_t SafeAssertToStdout = -1;
inline constexpr int64_t SafeAssertToStderr = -2;
inline constexpr int64_t SafeAssertToFile = -3;

// Receives report texts with the fixed leading numbers (5, 0, 27); its result is ignored.
using SafeAssertEventHook = int (*)(int, int, int, const char*);

// Process-wide settings: initial values until the first report, then fixed by the one-time
// configuration and only read.
extern int64_t SafeAssertFlags;
extern int64_t SafeAssertLogSink;
extern FILE* SafeAssertLogFile;
extern SafeAssertEventHook SafeAssertEventSink;

// Reads ORVANT_SAFE_ASSERT and ORVANT_SAFE_ASSERT_LOGFILE on the first call in the process
// (other callers wait until it is done) and arranges for the log file to be closed at exit.
void EnsureSafeAssertConfigured();

}  // namespace Common
