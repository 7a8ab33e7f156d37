// SPDX-License-Identifier: MIT
#include "TimeFormat.h"

#include <ctime>

namespace PoolbridgeCli {
namespace {

std::string Formatted(const std::chrono::sys_seconds& time, const char* format, bool local) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    bool converted =
        local ? localtime_r(&seconds, &parts) != nullptr : gmtime_r(&seconds, &parts) != nullptr;
    char text[64];
    if (!converted || std::strftime(text, sizeof text, format, &parts) == 0) {
        return "";
    }
    return text;
}

}  // namespace

std::string LocalMinutes(const std::optional<std::chrono::sys_seconds>& time) {
    std::string text = time ? Formatted(*time, "%Y-%m-%d %H:%M", true) : "";
    return text.empty() ? "?" : text;
}

std::string Rfc3339Utc(const std::optional<std::chrono::sys_seconds>& time) {
    return time ? Formatted(*time, "%Y-%m-%dT%H:%M:%SZ", false) : "";
}

}  // namespace PoolbridgeCli
