// SPDX-License-Identifier: MIT
#include "common/DebuggerAttached.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace Common {
namespace {

constexpr size_t StatusReadSize = 1024;

}  // namespace

bool IsDebuggerAttached() {
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char status[StatusReadSize + 1];
    const ssize_t length = read(fd, status, StatusReadSize);
    close(fd);
    if (length <= 0) {
        return false;
    }
    status[length] = '\0';
    const char* key = std::strstr(status, "TracerPid:");
    if (key == nullptr) {
        return false;
    }
    return std::strtol(key + std::strlen("TracerPid:"), nullptr, 10) != 0;
}

}  // namespace Common
