// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace PoolbridgeCli {

// While it lives, and once a second has passed, a spinner with the elapsed time on standard
// error ("| 3.2 s"), redrawn ten times a second and wiped when it ends. Only when `enabled`:
// the caller decides (standard error a terminal, no --json).
class Spinner {
  public:
    explicit Spinner(bool enabled);
    ~Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace PoolbridgeCli
