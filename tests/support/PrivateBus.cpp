#include "support/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace TestSupport {
namespace {

constexpr const char DaemonProgram[] = "/usr/bin/dbus-daemon";
constexpr const char ConfigFile[] = POOLBRIDGE_SOURCE_DIR "/data/test-bus.conf";
// The daemon prints its address to this descriptor of its own.
constexpr int AddressDescriptor = 3;
constexpr auto StartTimeout = std::chrono::seconds(10);
constexpr auto StopTimeout = std::chrono::seconds(5);

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("private bus: " + what);
}

[[noreturn]] void FailWithErrno(const std::string& what) {
    Fail(what + ": " + std::strerror(errno));
}

// Everything the child needs is prepared before fork: after it, only exec-safe calls are made.
class DaemonCommand {
  public:
    explicit DaemonCommand(const std::string& address)
        : texts_{DaemonProgram,          std::string("--config-file=") + ConfigFile,
                 "--address=" + address, "--nofork",
                 "--nopidfile",          "--print-address=" + std::to_string(AddressDescriptor)} {
        for (std::string& text : texts_) {
            argv_.push_back(text.data());
        }
        argv_.push_back(nullptr);
    }

    [[noreturn]] void ExecInChild(int addressWriter, int log) const {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        if (addressWriter == AddressDescriptor) {
            fcntl(AddressDescriptor, F_SETFD, 0);
        } else {
            dup2(addressWriter, AddressDescriptor);
        }
        execv(DaemonProgram, argv_.data());
        _exit(127);
    }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> argv_;
};

// Reads the first line the daemon prints; empty when it exits or stays silent.
std::string ReadAddressLine(int reader) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {};
        }
        pollfd descriptor{reader, POLLIN, 0};
        int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return {};
        }
        char buffer[256];
        ssize_t count = read(reader, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return {};
        }
        line.append(buffer, static_cast<size_t>(count));
    }
    return line.substr(0, line.find('\n'));
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Reap(pid_t pid, int signal) {
    kill(pid, signal);
    if (!WaitForExit(pid, StopTimeout)) {
        kill(pid, SIGKILL);
        WaitForExit(pid, StopTimeout);
    }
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
    DaemonCommand command(address_);
    // The daemon's own messages go to a log beside the socket, shown when it fails to start.
    std::string logPath = directory_ + "/daemon.log";
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) {
        FailWithErrno("open " + logPath);
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        close(log);
        FailWithErrno("pipe");
    }
    pid_t child = fork();
    if (child < 0) {
        close(log);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        FailWithErrno("fork");
    }
    if (child == 0) {
        command.ExecInChild(pipeEnds[1], log);
    }
    close(log);
    close(pipeEnds[1]);
    std::string printed = ReadAddressLine(pipeEnds[0]);
    close(pipeEnds[0]);
    if (printed.rfind(address_, 0) != 0) {
        Reap(child, SIGKILL);
        Fail("dbus-daemon did not come up at " + address_ + " (printed \"" + printed +
             "\"): " + ReadFile(logPath));
    }
    pid_ = child;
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
    Reap(pid_, signal);
    pid_ = -1;
    unlink(socketPath_.c_str());
}

}  // namespace TestSupport
