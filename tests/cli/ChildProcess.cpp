#include "ChildProcess.h"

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

namespace CliTest {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int reader = -1;
    int writer = -1;
};

Pipe MakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    return {fds[0], fds[1]};
}

std::vector<std::string> ChildEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (changes.count(text.substr(0, text.find('='))) == 0) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Spawns with standard output (and, when `errPipe` is given, standard error) on the pipes.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> environment, const Pipe& out,
            const Pipe* errPipe) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.writer, STDOUT_FILENO);
    if (errPipe != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, errPipe->writer, STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env = Pointers(environment);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
    }
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appends what is readable; false at end of file.
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, static_cast<size_t>(count));
        return true;
    }
    return count < 0 && errno == EINTR;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
                         std::chrono::milliseconds timeout) {
    Pipe out = MakePipe();
    Pipe err = MakePipe();
    pid_t pid = Spawn(argv, ChildEnvironment(changes), out, &err);
    close(out.writer);
    close(err.writer);

    ProcessResult result;
    pollfd fds[2] = {{out.reader, POLLIN, 0}, {err.reader, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    Clock::time_point deadline = Clock::now() + timeout;
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0 &&
                !Drain(fds[i].fd, *sinks[i])) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    result.status = ExitStatus(pid);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    Pipe out = MakePipe();
    pid_ = Spawn(argv, ChildEnvironment({}), out, nullptr);
    close(out.writer);
    output_ = out.reader;
}

BackgroundProcess::~BackgroundProcess() {
    Stop();
}

bool BackgroundProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (seen_.find(line + "\n") != 0 && seen_.find("\n" + line + "\n") == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || output_ < 0) {
            return false;
        }
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) > 0 && !Drain(output_, seen_)) {
            return false;
        }
    }
    return true;
}

void BackgroundProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        ExitStatus(pid_);
        pid_ = -1;
    }
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
}

}  // namespace CliTest
