// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace TestSupport {

// SIGALRM to the calling thread every `interval`, with a handler installed with `flags`, until
// the storm ends or `lifetime` has passed (so that a wait that restarts on every signal still
// ends, and shows how long it took).
class SignalStorm {
  public:
    SignalStorm(int flags, std::chrono::milliseconds interval, std::chrono::seconds lifetime) {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previous_);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = gettid();  // glibc 2.36 has no sigev_notify_thread_id yet
        timer_create(CLOCK_MONOTONIC, &event, &timer_);
        timespec every{.tv_sec = 0, .tv_nsec = interval.count() * 1000000};
        itimerspec schedule{.it_interval = every, .it_value = every};
        timer_settime(timer_, 0, &schedule, nullptr);
        watchdog_ = std::thread([this, lifetime] {
            std::unique_lock lock(mutex_);
            ended_.wait_for(lock, lifetime, [this] { return over_; });
            itimerspec disarmed{};
            timer_settime(timer_, 0, &disarmed, nullptr);
        });
    }
    ~SignalStorm() {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        watchdog_.join();
        timer_delete(timer_);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

  private:
    struct sigaction previous_ {};
    timer_t timer_{};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread watchdog_;
};

}  // namespace TestSupport
