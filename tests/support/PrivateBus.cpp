// SPDX-License-Identifier: MIT
#include "support/PrivateBus.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace TestSupport {
namespace {

constexpr const char DaemonProgram[] = "/usr/bin/dbus-daemon";
constexpr const char ConfigFile[] = POOLBRIDGE_SOURCE_DIR "/data/test-bus.conf";
// The daemon prints its address to this descriptor of its own.
constexpr int AddressDescriptor = 3;
constexpr auto StartTimeout = std::chrono::seconds(10);

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("private bus: " + what);
}

[[noreturn]] void FailWithErrno(const std::string& what) {
    Fail(what + ": " + std::strerror(errno));
}

std::string ReadFile(const std::string& path) {
    std::string text;
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[512];
    ssize_t count;
    while (file >= 0 && (count = read(file, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(count));
    }
    if (file >= 0) {
        close(file);
    }
    return text;
}

}  // namespace

PrivateBus::PrivateBus() {
    char pattern[] = "/tmp/poolbridge-bus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        FailWithErrno("mkdtemp");
    }
    directory_ = pattern;
    socketPath_ = directory_ + "/bus";
    address_ = "unix:path=" + socketPath_;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    unsetenv("DBUS_STARTER_ADDRESS");
    unsetenv("DBUS_STARTER_BUS_TYPE");
}

PrivateBus::~PrivateBus() {
    if (Running()) {
        Terminate(SIGTERM);
    }
    unlink(socketPath_.c_str());
    unlink((directory_ + "/daemon.log").c_str());
    rmdir(directory_.c_str());
}

void PrivateBus::Start() {
    if (Running()) {
        return;
    }
    unlink(socketPath_.c_str());
    // The daemon's own messages go to a log beside the socket, shown when it fails to start.
    const std::string logPath = directory_ + "/daemon.log";
    auto daemon = std::make_unique<ChildProcess>(Launch{
        .argv = {DaemonProgram, std::string("--config-file=") + ConfigFile, "--address=" + address_,
                 "--nofork", "--nopidfile", "--print-address=" + std::to_string(AddressDescriptor)},
        .out = Output::Logged,
        .err = Output::Logged,
        .logPath = logPath,
        .notifyDescriptor = AddressDescriptor,
    });
    const bool up = daemon->WaitForLine(
        Stream::Notify, [this](std::string_view line) { return line.starts_with(address_); },
        StartTimeout);
    if (!up) {
        daemon->Kill();
        const std::string& printed = daemon->Captured(Stream::Notify);
        Fail("dbus-daemon did not come up at " + address_ + " (printed \"" +
             printed.substr(0, printed.find('\n')) + "\"): " + ReadFile(logPath));
    }
    daemon_ = std::move(daemon);
}

void PrivateBus::Stop() {
    if (Running()) {
        Terminate(SIGTERM);
    }
}

void PrivateBus::Kill() {
    if (Running()) {
        Terminate(SIGKILL);
    }
}

void PrivateBus::Restart() {
    Stop();
    Start();
}

void PrivateBus::Terminate(int signal) {
    if (signal == SIGKILL) {
        daemon_->Kill();
    } else {
        daemon_->Stop();
    }
    daemon_.reset();
    unlink(socketPath_.c_str());
}

}  // namespace TestSupport
