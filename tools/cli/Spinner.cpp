// SPDX-License-Identifier: MIT
#include "Spinner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace PoolbridgeCli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto QuietTime = std::chrono::seconds(1);
constexpr auto Redraw = std::chrono::milliseconds(100);
constexpr const char Frames[] = {'|', '/', '-', '\\'};

void WriteError(const std::string& text) {
    // A spinner that cannot be drawn is no reason to fail the change.
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

Spinner::Spinner(bool enabled) {
    if (enabled) {
        thread_ = std::thread([this] { Run(); });
    }
}

Spinner::~Spinner() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_one();
    thread_.join();
}

void Spinner::Run() {
    Clock::time_point start = Clock::now();
    std::unique_lock lock(mutex_);
    if (stopped_.wait_until(lock, start + QuietTime, [this] { return stopping_; })) {
        return;
    }
    for (size_t frame = 0;; ++frame) {
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        char text[64];
        std::snprintf(text, sizeof text, "\r%c %.1f s", Frames[frame % sizeof Frames], seconds);
        WriteError(text);
        if (stopped_.wait_for(lock, Redraw, [this] { return stopping_; })) {
            break;
        }
    }
    WriteError("\r\033[K");
}

}  // namespace PoolbridgeCli
