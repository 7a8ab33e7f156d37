// SPDX-License-Identifier: MIT
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace TestSupport {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds ReapSlice{2};
constexpr milliseconds DrainTime{500};
constexpr int LowestParentDescriptor = 10;

[[noreturn]] void FailWithErrno(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

milliseconds Left(Clock::time_point deadline) {
    return std::max(milliseconds(0),
                    std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// A descriptor of the parent, closed when it goes out of scope unless released.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

    // Moves the descriptor to a number above every one the child is given, so that no
    // dup2 of the child's file actions overwrites a source that a later one still needs.
    void MoveAbove(int lowest) {
        int moved = fcntl(fd_, F_DUPFD_CLOEXEC, lowest);
        if (moved < 0) {
            FailWithErrno("fcntl", errno);
        }
        close(fd_);
        fd_ = moved;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor reader;
    Descriptor writer;
};

Pipe MakePipe(int lowest) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        FailWithErrno("pipe", errno);
    }
    Pipe made{Descriptor(fds[0]), Descriptor(fds[1])};
    made.writer.MoveAbove(lowest);
    return made;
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

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void Dup(int from, int to) { Check(posix_spawn_file_actions_adddup2(&actions_, from, to)); }
    void OpenNullInput() {
        Check(posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

  private:
    static void Check(int failed) {
        if (failed != 0) {
            FailWithErrno("posix_spawn_file_actions", failed);
        }
    }
    posix_spawn_file_actions_t actions_;
};

bool HasLine(const std::string& text, const std::function<bool(std::string_view)>& matches) {
    std::string_view rest = text;
    for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        if (matches(rest.substr(0, end))) {
            return true;
        }
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

ChildProcess::ChildProcess(Launch launch) {
    if (launch.argv.empty()) {
        throw std::runtime_error("no program given to start");
    }
    if (launch.notifyDescriptor >= 0 && launch.notifyDescriptor <= STDERR_FILENO) {
        throw std::runtime_error("the notify descriptor must be 3 or above");
    }
    const int lowest = std::max(LowestParentDescriptor, launch.notifyDescriptor + 1);
    FileActions actions;
    actions.OpenNullInput();

    Descriptor log;
    if (launch.out == Output::Logged || launch.err == Output::Logged) {
        log = Descriptor(
            open(launch.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (log.Get() < 0) {
            FailWithErrno("open " + launch.logPath, errno);
        }
        log.MoveAbove(lowest);
    }
    std::array<Descriptor, 3> readers;
    std::array<Descriptor, 3> writers;
    const std::pair<Output, int> targets[] = {
        {launch.out, STDOUT_FILENO},
        {launch.err, STDERR_FILENO},
        {launch.notifyDescriptor >= 0 ? Output::Captured : Output::Inherited,
         launch.notifyDescriptor},
    };
    for (size_t stream = 0; stream < readers.size(); ++stream) {
        const auto& [output, target] = targets[stream];
        if (output == Output::Captured) {
            Pipe pipe = MakePipe(lowest);
            actions.Dup(pipe.writer.Get(), target);
            readers[stream] = std::move(pipe.reader);
            writers[stream] = std::move(pipe.writer);
        } else if (output == Output::Logged) {
            actions.Dup(log.Get(), target);
        }
    }

    std::vector<std::string> environment = ChildEnvironment(launch.environment);
    std::vector<char*> args = Pointers(launch.argv);
    std::vector<char*> env = Pointers(environment);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], actions.Get(), nullptr, args.data(), env.data());
    if (failed != 0) {
        FailWithErrno("cannot start " + launch.argv.front(), failed);
    }
    pid_ = pid;
    for (size_t stream = 0; stream < readers.size(); ++stream) {
        readers_[stream] = readers[stream].Release();
    }
}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::WaitForLine(Stream stream, const std::function<bool(std::string_view)>& matches,
                               std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    const size_t index = static_cast<size_t>(stream);
    while (!HasLine(captured_[index], matches)) {
        const milliseconds left = Left(deadline);
        if (readers_[index] < 0 || left.count() == 0) {
            return false;
        }
        ReadOutputs(left);
    }
    return true;
}

bool ChildProcess::WaitForLine(Stream stream, std::string_view line,
                               std::chrono::milliseconds timeout) {
    return WaitForLine(
        stream, [line](std::string_view candidate) { return candidate == line; }, timeout);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const bool outputsOpen =
            std::any_of(readers_.begin(), readers_.end(), [](int fd) { return fd >= 0; });
        if (!outputsOpen && Reaped()) {
            return status_;
        }
        const milliseconds left = Left(deadline);
        if (left.count() == 0) {
            return Kill();
        }
        ReadOutputs(outputsOpen ? left : std::min(left, ReapSlice));
    }
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (!Running()) {
        CloseOutputs();
        return -1;
    }
    if (!SignalAndReap(SIGTERM, Clock::now() + grace)) {
        return Kill();
    }
    CloseOutputs();
    return status_;
}

int ChildProcess::Kill() {
    if (!Running()) {
        CloseOutputs();
        return -1;
    }
    if (!SignalAndReap(SIGKILL, Clock::now() + StopGrace)) {
        // Not even SIGKILL ended it (a process stuck in the kernel): leave it, so that no
        // later call waits for it again.
        pid_ = -1;
        status_ = -1;
    }
    CloseOutputs();
    return status_;
}

bool ChildProcess::ReadOutputs(std::chrono::milliseconds slice) {
    std::vector<pollfd> open;
    for (int fd : readers_) {
        if (fd >= 0) {
            open.push_back({fd, POLLIN, 0});
        }
    }
    if (open.empty()) {
        std::this_thread::sleep_for(slice);
        return false;
    }
    if (poll(open.data(), open.size(), static_cast<int>(slice.count())) <= 0) {
        return false;
    }
    bool progress = false;
    for (const pollfd& ready : open) {
        if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const size_t index = static_cast<size_t>(
            std::find(readers_.begin(), readers_.end(), ready.fd) - readers_.begin());
        char buffer[4096];
        const ssize_t count = read(ready.fd, buffer, sizeof buffer);
        if (count > 0) {
            captured_[index].append(buffer, static_cast<size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            close(ready.fd);
            readers_[index] = -1;
        } else {
            continue;
        }
        progress = true;
    }
    return progress;
}

bool ChildProcess::Reaped() {
    if (pid_ <= 0) {
        return true;
    }
    int waited = 0;
    const pid_t done = waitpid(pid_, &waited, WNOHANG);
    if (done == pid_) {
        status_ = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    } else if (!(done < 0 && errno == ECHILD)) {
        return false;
    }
    pid_ = -1;
    return true;
}

bool ChildProcess::SignalAndReap(int signal, Clock::time_point deadline) {
    kill(pid_, signal);
    if (signal != SIGKILL) {
        // A stopped child acts on the signal only once it runs again.
        kill(pid_, SIGCONT);
    }
    while (!Reaped()) {
        const milliseconds left = Left(deadline);
        if (left.count() == 0) {
            return false;
        }
        ReadOutputs(std::min(left, ReapSlice));
    }
    return true;
}

void ChildProcess::CloseOutputs() {
    // What the child wrote before it ended is still in the pipes; a descendant that kept
    // them open may write on, so reading stops after a while.
    const Clock::time_point deadline = Clock::now() + DrainTime;
    while (Clock::now() < deadline && ReadOutputs(milliseconds(0))) {
    }
    for (int& fd : readers_) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
                         std::chrono::milliseconds timeout) {
    ChildProcess child(Launch{
        .argv = argv,
        .environment = changes,
        .out = Output::Captured,
        .err = Output::Captured,
    });
    const int status = child.Wait(timeout);
    return {status, child.Captured(Stream::Out), child.Captured(Stream::Err)};
}

}  // namespace TestSupport
