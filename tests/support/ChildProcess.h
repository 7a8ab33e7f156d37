// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Where one output of a child goes.
enum class Output {
    Inherited,  // the test's own descriptor, so that it shows in the test log
    Captured,   // a pipe that the launcher reads into a buffer
    Logged,     // the file named by Launch::logPath
};

// The outputs a launcher can capture: standard output and error, and one more descriptor of
// the child's own choosing (dbus-daemon --print-address=3 announces itself there).
enum class Stream { Out = 0, Err = 1, Notify = 2 };

struct Launch {
    std::vector<std::string> argv;        // argv[0] is the program's path
    EnvironmentChanges environment = {};  // on top of this process's environment
    Output out = Output::Captured;
    Output err = Output::Inherited;
    std::string logPath = {};  // truncated at the start
    // A descriptor number (3 or above) the child gets as the writing end of a captured pipe;
    // -1 for none.
    int notifyDescriptor = -1;
};

// One child of the test, started with posix_spawn: standard input is /dev/null, and what it
// writes to a captured output is read into a buffer while the launcher waits for it. Every
// wait has a bound; a child is only ever signalled by its own pid, and is always reaped.
class ChildProcess {
  public:
    // How long Stop() leaves a child after SIGTERM before it sends SIGKILL. A sanitized child
    // runs its leak check on the way out, which takes seconds on a loaded machine.
    static constexpr std::chrono::milliseconds StopGrace = std::chrono::seconds(30);

    // Starts the child. Throws std::runtime_error when it cannot be started.
    explicit ChildProcess(Launch launch);
    // Stops the child if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // True until the child has been reaped.
    bool Running() const { return pid_ > 0; }

    // True once `stream` holds a whole line for which `matches` is true; false when the
    // stream closed first or `timeout` passed.
    bool WaitForLine(Stream stream, const std::function<bool(std::string_view)>& matches,
                     std::chrono::milliseconds timeout);
    // True once `stream` holds exactly `line` as a whole line.
    bool WaitForLine(Stream stream, std::string_view line, std::chrono::milliseconds timeout);

    // Waits for the child to exit and its captured outputs to close; a child still running
    // after `timeout` is killed with SIGKILL. The exit status, or -1 when it did not exit
    // normally.
    int Wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it has not exited after `grace`. The exit status, or -1 when
    // it did not exit normally or was reaped before.
    int Stop(std::chrono::milliseconds grace = StopGrace);
    // SIGKILL, then reaps it.
    int Kill();

    // What the child wrote to a captured output so far.
    const std::string& Captured(Stream stream) const {
        return captured_[static_cast<size_t>(stream)];
    }

  private:
    // Reads what is readable for at most `slice`; false when no captured output is open.
    bool ReadOutputs(std::chrono::milliseconds slice);
    // Reaps the child if it has exited; true once reaped.
    bool Reaped();
    // Sends `signal` and reads outputs until the child is reaped or `deadline` passes.
    bool SignalAndReap(int signal, std::chrono::steady_clock::time_point deadline);
    void CloseOutputs();

    pid_t pid_ = -1;
    int status_ = -1;
    std::array<int, 3> readers_ = {-1, -1, -1};
    std::array<std::string, 3> captured_;
};

// The outcome of a child run to its end.
struct ProcessResult {
    int status = -1;  // the exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` to its end with this process's environment plus `changes`, and collects what it
// writes to standard output and error. A child still running after `timeout` is killed.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const EnvironmentChanges& changes = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace TestSupport
