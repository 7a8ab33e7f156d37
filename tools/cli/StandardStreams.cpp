// SPDX-License-Identifier: MIT
#include "StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace PoolbridgeCli {

void OpenMissingStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open() takes the lowest free descriptor, which is this one.
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) {
            close(opened);
        }
    }
}

OutputResult FinishStandardOutput(std::string_view text) {
    std::cout.flush();
    errno = 0;
    bool failed = std::fwrite(text.data(), 1, text.size(), stdout) != text.size();
    failed = std::fflush(stdout) != 0 || failed || std::ferror(stdout) != 0 || !std::cout;
    if (!failed) {
        return {};
    }
    int error = errno;
    if (error == EPIPE) {
        return {OutputResult::Outcome::BrokenPipe, error};
    }
    return {OutputResult::Outcome::Failed, error};
}

}  // namespace PoolbridgeCli
