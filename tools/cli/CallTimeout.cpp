// SPDX-License-Identifier: MIT
#include "CallTimeout.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Failure.h"
#include "Wording.h"

namespace PoolbridgeCli {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<int> ParseStratisDbusTimeout(std::string_view text) {
    text = Trimmed(text);
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    int64_t value = 0;
    bool lastWasDigit = false;
    for (char c : text) {
        if (c == '_' && lastWasDigit) {
            lastWasDigit = false;
            continue;
        }
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > LongestTimeoutMs + int64_t{1}) {
            return std::nullopt;
        }
        lastWasDigit = true;
    }
    if (!lastWasDigit) {
        return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < -1 || value > LongestTimeoutMs) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<int> ParseTimeoutSeconds(std::string_view text) {
    bool seenDigit = false;
    bool seenPoint = false;
    for (char c : text) {
        if (IsDigit(c)) {
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit) {
        return std::nullopt;
    }
    double milliseconds = std::round(std::strtod(std::string(text).c_str(), nullptr) * 1000.0);
    if (!(milliseconds <= LongestTimeoutMs)) {
        return std::nullopt;
    }
    return static_cast<int>(milliseconds);
}

std::optional<int> CallTimeoutMs(const std::optional<std::string>& optionSeconds,
                                 const char* environmentValue) {
    if (optionSeconds) {
        std::optional<int> ms = ParseTimeoutSeconds(*optionSeconds);
        if (!ms) {
            throw Failure(FailureKind::Usage,
                          "--timeout " + Quoted(*optionSeconds) +
                              ": give a number of seconds from 0 to 1073741.823");
        }
        return ms;
    }
    if (environmentValue == nullptr) {
        return std::nullopt;
    }
    std::optional<int> ms = ParseStratisDbusTimeout(environmentValue);
    if (!ms) {
        throw Failure(FailureKind::Usage,
                      "STRATIS_DBUS_TIMEOUT=" + Quoted(environmentValue) +
                          ": give a whole number of milliseconds from -1 (libdbus's default) to " +
                          std::to_string(LongestTimeoutMs));
    }
    return ms;
}

}  // namespace PoolbridgeCli
