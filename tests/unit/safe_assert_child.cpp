// SPDX-License-Identifier: MIT
// Child process of the safe-assert tests. The facility reads its environment once per
// process, so every environment under test gets a run of its own: the parent sets the
// environment, names one action, and reads standard output, standard error and the exit.
//
// Standard output ends with one "settings ..." line that shows what the configuration made
// of the environment. Event hook calls are written as "event A B C <<<", the text, ">>>".
#include <fcntl.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Guid.h"
#include "common/SafeAssert.h"
#include "common/SafeAssertSettings.h"

namespace {

constexpr unsigned DeepStackFrames = 40;

int PrintEvent(int area, int level, int kind, const char* text) {
    std::printf("event %d %d %d <<<\n%s\n>>>\n", area, level, kind, text);
    return 0;
}

const char* LogFileState() {
    if (Common::SafeAssertLogFile == nullptr) {
        return "none";
    }
    const int flags = fcntl(fileno(Common::SafeAssertLogFile), F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0 ? "cloexec" : "inheritable";
}

void PrintSettings(const char* handled) {
    std::printf("settings flags=%" PRId64 " sink=%" PRId64 " file=%s handled=%s\n",
                Common::SafeAssertFlags, Common::SafeAssertLogSink, LogFileState(), handled);
}

}  // namespace

// Named, exported frames: the stack rows of a report must show them at a known distance
// from the reporter.
[[gnu::noinline]] void CallParseGuidWithNull() {
    Common::Guid guid{};
    Common::ParseGuid(guid, nullptr);
    __asm__ volatile("" ::: "memory");
}

[[gnu::noinline]] void ReportFromDeepStack(unsigned depth) {
    if (depth > 0) {
        ReportFromDeepStack(depth - 1);
    } else {
        Common::ReportAssertionFailure("deep", "tests/unit/safe_assert_child", 1);
    }
    __asm__ volatile("" ::: "memory");
}

int main(int argc, char** argv) {
    const std::string action = argc > 1 ? argv[1] : "";
    const char* handled = "n/a";
    if (action == "handle") {
        handled = Common::HandleSafeAssert("expr", "file", 1, "the message") ? "true" : "false";
    } else if (action == "unexpected") {
        Common::ReportUnexpectedError(ENOENT, "core/x.cpp", 42, nullptr);
    } else if (action == "unexpected-context") {
        Common::ReportUnexpectedError(ENOENT, "core/x.cpp", 42, "while opening");
    } else if (action == "guid-null") {
        CallParseGuidWithNull();
    } else if (action == "event-deep") {
        Common::SafeAssertEventSink = PrintEvent;
        ReportFromDeepStack(DeepStackFrames);
    } else if (action == "long-messages") {
        const std::string longText(5000, 'x');
        Common::ReportAssertionFailure(longText.c_str(), "f", 1);
        Common::ReportUnexpectedError(EIO, "f", 2, longText.c_str());
    } else {
        std::fprintf(stderr, "unknown action '%s'\n", action.c_str());
        return 2;
    }
    std::fflush(nullptr);
    PrintSettings(handled);
    return 0;
}
