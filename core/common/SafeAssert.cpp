// SPDX-License-Identifier: MIT
// The central handler of safe-assert reports.
#include "common/SafeAssert.h"

#include <csignal>
#include <cstdlib>

#include "common/DebuggerAttached.h"
#include "common/ErrnoKeeper.h"
#include "common/SafeAssertLog.h"
#include "common/SafeAssertSettings.h"
#include "common/SafeAssertStackText.h"
#include "common/StackWalker.h"

namespace Common {
namespace {

constexpr uint32_t StackDumpFrames = 32;

// The fixed leading numbers of every event hook call.
constexpr int EventArea = 5;
constexpr int EventLevel = 0;
constexpr int EventKind = 27;

// Inlined so that the stack dump's frame 1 is the handler itself, which the line callback
// skips together with the walker's frame.
[[gnu::always_inline]] inline void DumpStack(int64_t flags) {
    StackTextBuffer buffer(SafeAssertLogFile);
    StackWalker walker{StackDumpFrames, OnStackLine, &buffer};
    static_cast<void>(walker.Walk());  // a walk that ends early still dumped what it saw
    const SafeAssertEventHook hook = SafeAssertEventSink;
    if ((flags & SafeAssertEvent) != 0 && hook != nullptr) {
        hook(EventArea, EventLevel, EventKind, buffer.text);
    }
}

void SendMessage(int64_t flags, const char* message) {
    if ((flags & SafeAssertLog) != 0) {
        WriteSafeAssertLog(SafeAssertLogFile, message);
    }
    const SafeAssertEventHook hook = SafeAssertEventSink;
    if ((flags & SafeAssertEvent) != 0 && hook != nullptr) {
        hook(EventArea, EventLevel, EventKind, message);
    }
}

bool WantsDebuggerBreak(int64_t flags, const char* expression) {
    return ((flags & SafeAssertMsgBox) != 0 && expression != nullptr) ||
           (flags & SafeAssertBreak) != 0;
}

inline void RaiseBreakpointTrap() {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("int3");
#else
    std::raise(SIGTRAP);
#endif
}

}  // namespace

// Kept out of line so that it is exactly one frame between the reporter and the walker.
[[gnu::noinline]] bool HandleSafeAssert(const char* expression, const char* /*file*/,
                                        unsigned /*line*/, const char* message) {
    const ErrnoKeeper errnoKeeper;
    EnsureSafeAssertConfigured();
    const int64_t flags = SafeAssertFlags;
    if (flags == SafeAssertDisabled) {
        return false;
    }
    if (message != nullptr) {
        SendMessage(flags, message);
    }
    if ((flags & SafeAssertStack) != 0 && (flags & SafeAssertStackOutputs) != 0) {
        DumpStack(flags);
    }
    if (WantsDebuggerBreak(flags, expression) && IsDebuggerAttached()) {
        RaiseBreakpointTrap();
        return false;
    }
    if ((flags & SafeAssertAbort) != 0) {
        std::abort();
    }
    return true;
}

}  // namespace Common
