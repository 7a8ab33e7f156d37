#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace SimTest {

// poolbridge-sim as a child of the test: started with its standard output on a pipe so that
// the test can wait for its "ready" line, and stopped by its own pid.
class SimulatorProcess {
  public:
    // Starts `argv` (argv[0] is the program's path). Throws std::runtime_error.
    explicit SimulatorProcess(const std::vector<std::string>& argv);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // True once the simulator printed the whole line "ready"; false when it closed its output
    // first or `timeout` passed.
    bool WaitUntilReady(std::chrono::milliseconds timeout);
    // SIGTERM to its pid, then waits for it. The exit status, or -1 when it did not exit
    // normally or was stopped before.
    int Stop();

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string seen_;
};

}  // namespace SimTest
