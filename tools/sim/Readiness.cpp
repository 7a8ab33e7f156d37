// SPDX-License-Identifier: MIT
#include "Readiness.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace PoolbridgeSim {
namespace {

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::runtime_error(
                fmt::format("writing to the ready descriptor {}: {}", fd, std::strerror(errno)));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void AnnounceReady(std::optional<int> readyFd) {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (readyFd) {
        WriteAll(*readyFd, "ready\n");
        close(*readyFd);
    }
}

}  // namespace PoolbridgeSim
