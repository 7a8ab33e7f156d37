#include "SimulatorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace SimTest {
namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error SystemError(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

// The child gets the pipe as its standard output and /dev/null as its input; its standard
// error stays the test's, so whatever it complains about shows in the test log.
pid_t Spawn(const std::vector<std::string>& argv, int outputWriter) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputWriter, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw SystemError("cannot start " + argv.front(), failed);
    }
    return pid;
}

bool HasLine(const std::string& output, const std::string& line) {
    return output.starts_with(line + "\n") || output.find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        throw std::runtime_error("no simulator program given");
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw SystemError("pipe", errno);
    }
    try {
        pid_ = Spawn(argv, fds[1]);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    close(fds[1]);
    output_ = fds[0];
}

SimulatorProcess::~SimulatorProcess() {
    Stop();
}

bool SimulatorProcess::WaitUntilReady(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!HasLine(seen_, "ready")) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (output_ < 0 || left.count() <= 0) {
            return false;
        }
        pollfd readable{output_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count == 0 || (count < 0 && errno != EINTR)) {
            return false;
        }
        if (count > 0) {
            seen_.append(buffer, static_cast<size_t>(count));
        }
    }
    return true;
}

int SimulatorProcess::Stop() {
    int status = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int waited = 0;
        pid_t reaped = -1;
        do {
            reaped = waitpid(pid_, &waited, 0);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == pid_ && WIFEXITED(waited)) {
            status = WEXITSTATUS(waited);
        }
        pid_ = -1;
    }
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
    return status;
}

}  // namespace SimTest
