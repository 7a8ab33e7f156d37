// SPDX-License-Identifier: MIT
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Failure.h"
#include "Wording.h"

namespace PoolbridgeCli {
namespace {

constexpr mode_t ReadableByAll = 0644;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw Failure(FailureKind::FileError,
                  "cannot " + what + " " + Quoted(path) + ": " + std::strerror(error));
}

bool WriteAll(int fd, const std::string& content) {
    size_t written = 0;
    while (written < content.size()) {
        ssize_t count = write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void ReplaceFile(const std::string& path, const std::string& content) {
    // The collector reads only files ending in ".prom"; the temporary name does not.
    std::string temporary = path + ".tmp.XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail("create a temporary file beside", path, errno);
    }
    std::string created(name.data());
    bool written = fchmod(fd, ReadableByAll) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written || rename(created.c_str(), path.c_str()) != 0) {
        error = written ? errno : error;
        unlink(created.c_str());
        Fail("write", path, error);
    }
    // The rename itself lasts once the directory reaches the disk too.
    int directory = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
}

}  // namespace PoolbridgeCli
