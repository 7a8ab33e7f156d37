// SPDX-License-Identifier: MIT
#include "support/HungBus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace TestSupport {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("hung bus: " + what + ": " + std::strerror(errno));
}

void WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count <= 0 && errno != EINTR) {
            return;
        }
        written += count > 0 ? static_cast<size_t>(count) : 0;
    }
}

// Reads one "\r\n"-terminated line, skipping the credentials byte the client sends first.
bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c = 0;
    while (read(fd, &c, 1) == 1) {
        if (c == '\0' && line.empty()) {
            continue;
        }
        line += c;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

HungBus::HungBus(const std::string& socketPath, Stage stage)
    : socketPath_(socketPath), stage_(stage) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        Fail(socketPath);
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
        Fail("listen at " + socketPath);
    }
    thread_ = std::thread([this] { Run(); });
}

HungBus::~HungBus() {
    WriteAll(stopPipe_[1], "x");
    thread_.join();
    for (int peer : peers_) {
        close(peer);
    }
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    unlink(socketPath_.c_str());
}

void HungBus::Run() {
    for (;;) {
        pollfd watched[] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            continue;
        }
        if (watched[1].revents != 0) {
            return;
        }
        int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            continue;
        }
        peers_.push_back(peer);
        if (stage_ == Stage::AfterAuthentication) {
            Authenticate(peer);
        }
    }
}

void HungBus::Authenticate(int peer) {
    std::string line;
    while (ReadLine(peer, line)) {
        if (line.starts_with("AUTH")) {
            WriteAll(peer, "OK 0123456789abcdef0123456789abcdef\r\n");
        } else if (line.starts_with("NEGOTIATE_UNIX_FD")) {
            WriteAll(peer, "AGREE_UNIX_FD\r\n");
        } else if (line.starts_with("BEGIN")) {
            return;
        } else {
            WriteAll(peer, "ERROR\r\n");
        }
    }
}

}  // namespace TestSupport
