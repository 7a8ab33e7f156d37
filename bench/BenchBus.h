// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Bench {

// A program the benchmark started, that says on descriptor 3 when it is ready (dbus-daemon's
// --print-address=3, poolbridge-sim's --ready-fd=3). Stopped with SIGTERM, by pid, on
// destruction.
class ReadyChild {
  public:
    // Starts `argv` and waits up to 30 s for its first line on descriptor 3. Throws.
    explicit ReadyChild(const std::vector<std::string>& argv);
    ~ReadyChild();
    ReadyChild(const ReadyChild&) = delete;
    ReadyChild& operator=(const ReadyChild&) = delete;

    pid_t Pid() const { return pid_; }
    const std::string& ReadyLine() const { return line_; }

  private:
    pid_t pid_ = -1;
    std::string line_;
};

// A dbus-daemon of the benchmark's own from bench/bench-bus.conf (message limits raised for
// the largest replies), on a socket in a fresh temporary directory. The system and session
// bus addresses of this process name it from construction on.
class BenchBus {
  public:
    BenchBus();
    ~BenchBus();
    BenchBus(const BenchBus&) = delete;
    BenchBus& operator=(const BenchBus&) = delete;

    const std::string& Address() const { return address_; }
    pid_t Pid() const { return daemon_->Pid(); }

  private:
    std::string directory_;
    std::string address_;
    ReadyChild* daemon_ = nullptr;
};

// poolbridge-sim on `bus`, with `arguments` (e.g. "--populate=10:90:10").
std::vector<std::string> SimulatorCommand(const BenchBus& bus,
                                          const std::vector<std::string>& arguments);

// User plus system CPU time a process has used so far, in seconds; read from /proc.
double CpuSeconds(pid_t pid);

// This process's resident set from /proc/self/status: "VmRSS" now or "VmHWM" at its peak,
// in bytes.
long ResidentBytes(const char* field);

}  // namespace Bench
