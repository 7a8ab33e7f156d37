// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_set>

#include "BusMessage.h"

namespace PoolbridgeSim {

// Holds every incoming method call for a fixed time before it is handled, so that every reply,
// the standard interfaces' included, comes that much later, as from a slow daemon. Held calls
// go back into the connection's read queue when their time comes; other calls keep running
// meanwhile.
class ReplyDelay {
  public:
    ReplyDelay(sd_bus* bus, sd_event* event, std::chrono::milliseconds delay);
    ~ReplyDelay();
    ReplyDelay(const ReplyDelay&) = delete;
    ReplyDelay& operator=(const ReplyDelay&) = delete;

    // True when `call` arrived just now and is held; false when it is to be handled now.
    bool Hold(sd_bus_message* call);

  private:
    struct HeldCall {
        std::uint64_t dueMicroseconds;
        MessagePtr call;
    };

    static int OnTimer(sd_event_source* source, std::uint64_t now, void* userdata);
    void ReleaseDue(std::uint64_t now);
    void ArmTimer();

    sd_bus* bus_;
    sd_event* event_;
    std::uint64_t delayMicroseconds_;
    sd_event_source* timer_ = nullptr;
    // Every call is held for the same time, so arrival order is also release order.
    std::deque<HeldCall> held_;
    std::unordered_set<sd_bus_message*> released_;
};

}  // namespace PoolbridgeSim
