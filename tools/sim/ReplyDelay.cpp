// SPDX-License-Identifier: MIT
#include "ReplyDelay.h"

#include <ctime>
#include <limits>

namespace PoolbridgeSim {

ReplyDelay::ReplyDelay(sd_bus* bus, sd_event* event, std::chrono::milliseconds delay)
    : bus_(bus),
      event_(event),
      delayMicroseconds_(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(delay).count())) {
    if (delayMicroseconds_ == 0) {
        return;
    }
    // An accuracy of 0 would mean sd-event's default of 250 ms; the delay wants 1 us.
    constexpr std::uint64_t AccuracyMicroseconds = 1;
    CheckBus(sd_event_add_time(event_, &timer_, CLOCK_MONOTONIC,
                               std::numeric_limits<std::uint64_t>::max(), AccuracyMicroseconds,
                               &ReplyDelay::OnTimer, this),
             "creating the delay timer");
    CheckBus(sd_event_source_set_enabled(timer_, SD_EVENT_OFF), "creating the delay timer");
}

ReplyDelay::~ReplyDelay() {
    sd_event_source_unref(timer_);
}

bool ReplyDelay::Hold(sd_bus_message* call) {
    if (delayMicroseconds_ == 0 || released_.erase(call) != 0) {
        return false;
    }
    std::uint64_t now = 0;
    CheckBus(sd_event_now(event_, CLOCK_MONOTONIC, &now), "reading the clock");
    held_.push_back({now + delayMicroseconds_, MessagePtr(sd_bus_message_ref(call))});
    if (held_.size() == 1) {
        ArmTimer();
    }
    return true;
}

int ReplyDelay::OnTimer(sd_event_source*, std::uint64_t now, void* userdata) {
    auto& delay = *static_cast<ReplyDelay*>(userdata);
    return Guarded(nullptr, [&] {
        delay.ReleaseDue(now);
        delay.ArmTimer();
        return 0;
    });
}

void ReplyDelay::ReleaseDue(std::uint64_t now) {
    while (!held_.empty() && held_.front().dueMicroseconds <= now) {
        sd_bus_message* call = held_.front().call.get();
        released_.insert(call);
        if (sd_bus_enqueue_for_read(bus_, call) < 0) {
            released_.erase(call);
        }
        held_.pop_front();
    }
}

void ReplyDelay::ArmTimer() {
    if (held_.empty()) {
        CheckBus(sd_event_source_set_enabled(timer_, SD_EVENT_OFF), "stopping the delay timer");
        return;
    }
    CheckBus(sd_event_source_set_time(timer_, held_.front().dueMicroseconds),
             "arming the delay timer");
    CheckBus(sd_event_source_set_enabled(timer_, SD_EVENT_ONESHOT), "arming the delay timer");
}

}  // namespace PoolbridgeSim
