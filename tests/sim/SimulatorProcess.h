// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace SimTest {

// poolbridge-sim as a child of the test: started with its standard output captured so that
// the test can wait for its "ready" line, and stopped by its own pid.
class SimulatorProcess {
  public:
    // Starts `argv` (argv[0] is the program's path). Throws std::runtime_error.
    explicit SimulatorProcess(const std::vector<std::string>& argv)
        : process_(TestSupport::Launch{.argv = argv}) {}

    // True once the simulator printed the whole line "ready"; false when it closed its output
    // first or `timeout` passed.
    bool WaitUntilReady(std::chrono::milliseconds timeout) {
        return process_.WaitForLine(TestSupport::Stream::Out, "ready", timeout);
    }
    // SIGTERM to its pid (SIGKILL if it lingers), then reaps it. The exit status, or -1 when
    // it did not exit normally or was stopped before.
    int Stop() { return process_.Stop(); }

  private:
    TestSupport::ChildProcess process_;
};

}  // namespace SimTest
