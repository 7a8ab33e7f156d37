// SPDX-License-Identifier: MIT
#include "BenchBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace Bench {
namespace {

constexpr int ReadyDescriptor = 3;
constexpr auto StartTimeout = std::chrono::seconds(30);
constexpr auto StopTimeout = std::chrono::seconds(5);

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string ReadLine(int reader) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd descriptor{reader, POLLIN, 0};
        if (left.count() <= 0 || poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[256];
        ssize_t count = read(reader, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        line.append(buffer, static_cast<size_t>(count));
    }
    return line.substr(0, line.find('\n'));
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    if (!WaitForExit(pid, StopTimeout)) {
        kill(pid, SIGKILL);
        WaitForExit(pid, StopTimeout);
    }
}

}  // namespace

ReadyChild::ReadyChild(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& text : argv) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        Fail("pipe");
    }
    pid_ = fork();
    if (pid_ < 0) {
        Fail("fork");
    }
    if (pid_ == 0) {
        // Only exec-safe calls from here on. The child goes when the benchmark does, even
        // when the benchmark dies before its destructors run.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(ends[1], ReadyDescriptor);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(ends[1]);
    line_ = ReadLine(ends[0]);
    close(ends[0]);
    if (line_.empty()) {
        Stop(pid_);
        throw std::runtime_error(argv[0] + " did not say it was ready");
    }
}

ReadyChild::~ReadyChild() {
    Stop(pid_);
}

BenchBus::BenchBus() {
    char pattern[] = "/tmp/poolbridge-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        Fail("mkdtemp");
    }
    directory_ = pattern;
    address_ = "unix:path=" + directory_ + "/bus";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    unsetenv("DBUS_STARTER_ADDRESS");
    unsetenv("DBUS_STARTER_BUS_TYPE");
    daemon_ = new ReadyChild({"/usr/bin/dbus-daemon", "--config-file=" POOLBRIDGE_BENCH_BUS_CONFIG,
                              "--address=" + address_, "--nofork", "--nopidfile",
                              "--print-address=" + std::to_string(ReadyDescriptor)});
}

BenchBus::~BenchBus() {
    delete daemon_;
    unlink((directory_ + "/bus").c_str());
    rmdir(directory_.c_str());
}

std::vector<std::string> SimulatorCommand(const BenchBus& bus,
                                          const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{POOLBRIDGE_SIM_PATH, "--address=" + bus.Address(),
                                  "--ready-fd=" + std::to_string(ReadyDescriptor)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are counted from its ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            user = std::stoull(field);
        } else if (number == 15) {
            system = std::stoull(field);
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentBytes(const char* field) {
    std::ifstream file("/proc/self/status");
    std::string line;
    std::string prefix = std::string(field) + ":";
    while (std::getline(file, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size())) * 1024;
        }
    }
    return -1;
}

}  // namespace Bench
