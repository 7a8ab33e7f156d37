#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CliTest {

struct ProcessResult {
    int status = -1;  // the exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Runs `argv` to its end with this process's environment plus `changes`, and collects what it
// writes. A child still running after `timeout` is killed by its pid.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const EnvironmentChanges& changes = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A program that runs in the background until Stop(): started with its standard output on a
// pipe, so that the caller can wait for a line it prints.
class BackgroundProcess {
  public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // True once the program printed `line` as a whole line; false when it exited first or
    // `timeout` passed.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
    // SIGTERM to its pid, then waits for it.
    void Stop();

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string seen_;
};

}  // namespace CliTest
