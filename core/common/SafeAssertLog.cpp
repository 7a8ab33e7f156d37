// SPDX-License-Identifier: MIT
// The safe-assert facility's log writer, shared by the report handler and the stack text.
#include "common/SafeAssertLog.h"

#include "common/SafeAssertSettings.h"

namespace Common {

void WriteSafeAssertLog(FILE* file, const char* text) {
    if (text == nullptr) {
        return;
    }
    if (SafeAssertLogSink == SafeAssertToFile && file != nullptr) {
        std::fprintf(file, "%s\n", text);
    } else if (SafeAssertLogSink == SafeAssertToStdout) {
        std::fprintf(stdout, "%s\n", text);
    } else if (SafeAssertLogSink == SafeAssertToStderr) {
        std::fprintf(stderr, "%s\n", text);
    }
}

}  // namespace Common
