// SPDX-License-Identifier: MIT
#include "common/SafeAssertSettings.h"

#include <cstdlib>
#include <cstring>

namespace Common {

int64_t SafeAssertFlags = SafeAssertDefaultFlags;
int64_t SafeAssertLogSink = SafeAssertToStderr;
FILE* SafeAssertLogFile = nullptr;
SafeAssertEventHook SafeAssertEventSink = nullptr;

namespace {

constexpr size_t WordListSize = 128;

struct PolicyWord {
    const char* word;
    int64_t bit;
};

constexpr PolicyWord PolicyWords[] = {
    {"break", SafeAssertBreak}, {"debug", SafeAssertDebug},   {"log", SafeAssertLog},
    {"event", SafeAssertEvent}, {"msgbox", SafeAssertMsgBox}, {"abort", SafeAssertAbort},
    {"stack", SafeAssertStack},
};

// The environment is read with secure_getenv: a set-user-ID or set-group-ID host must not let
// its caller pick a file for it to append to.
void ApplyLogFileSetting() {
    const char* target = secure_getenv("ORVANT_SAFE_ASSERT_LOGFILE");
    if (target == nullptr) {
        return;
    }
    if (std::strcmp(target, "stdout") == 0) {
        SafeAssertLogSink = SafeAssertToStdout;
        return;
    }
    if (std::strcmp(target, "stderr") == 0) {
        SafeAssertLogSink = SafeAssertToStderr;
        return;
    }
    // A word list that names "log" twice must not leak the first handle.
    if (SafeAssertLogFile == nullptr) {
        SafeAssertLogFile = std::fopen(target, "ae");
    }
    if (SafeAssertLogFile != nullptr) {
        SafeAssertLogSink = SafeAssertToFile;
    }
}

bool ApplyNumericMask(const char* value) {
    const bool prefixed = value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const char* digits = prefixed ? value + 2 : value;
    char* end = nullptr;
    const long mask = std::strtol(digits, &end, 16);
    if (*end != '\0' || mask == 0) {
        return false;
    }
    SafeAssertFlags = mask;
    if ((mask & SafeAssertLog) != 0) {
        ApplyLogFileSetting();
    }
    return true;
}

void ApplyPolicyWord(const char* word) {
    for (const PolicyWord& known : PolicyWords) {
        if (std::strcmp(word, known.word) == 0) {
            if (known.bit == SafeAssertLog) {
                ApplyLogFileSetting();
            }
            SafeAssertFlags |= known.bit;
            return;
        }
    }
    SafeAssertFlags = SafeAssertDisabled;
}

void ApplyWordList(const char* value) {
    char words[WordListSize] = {};
    std::memcpy(words, value, strnlen(value, WordListSize - 1));
    SafeAssertFlags = 0;
    char* cursor = words;
    while (*cursor != '\0') {
        if (*cursor == ' ') {
            ++cursor;
            continue;
        }
        char* end = std::strchr(cursor, ' ');
        if (end != nullptr) {
            *end = '\0';
        }
        ApplyPolicyWord(cursor);
        if (end == nullptr) {
            break;
        }
        cursor = end + 1;
    }
}

// Its construction is the one-time configuration; its destruction, registered by the
// runtime at the end of construction, closes the log file when the process exits or the
// library is unloaded.
class SafeAssertConfiguration {
  public:
    SafeAssertConfiguration() {
        SafeAssertLogFile = nullptr;
        const char* policy = secure_getenv("ORVANT_SAFE_ASSERT");
        if (policy == nullptr || policy[0] == '\0') {
            return;
        }
        if (!ApplyNumericMask(policy)) {
            ApplyWordList(policy);
        }
    }
    ~SafeAssertConfiguration() {
        if (SafeAssertLogFile != nullptr) {
            std::fclose(SafeAssertLogFile);
            SafeAssertLogFile = nullptr;
        }
    }
    SafeAssertConfiguration(const SafeAssertConfiguration&) = delete;
    SafeAssertConfiguration& operator=(const SafeAssertConfiguration&) = delete;
};

}  // namespace

void EnsureSafeAssertConfigured() {
    static SafeAssertConfiguration configuration;
}

}  // namespace Common
