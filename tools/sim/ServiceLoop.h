// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <memory>

// The simulator's single-threaded event loop: the bus, the reply delay timer and the stop
// signals all run on it.
namespace PoolbridgeSim {

struct EventUnref {
    void operator()(sd_event* event) const { sd_event_unref(event); }
};
using EventPtr = std::unique_ptr<sd_event, EventUnref>;

// A new loop that stops cleanly, with exit status 0, on SIGINT and SIGTERM. Throws
// std::runtime_error.
EventPtr NewServiceLoop();

// Runs `bus` on `event`; losing the bus stops the loop with a failure status.
void AttachBus(sd_bus* bus, sd_event* event);

// Runs until stopped and returns the exit status.
int RunServiceLoop(sd_event* event);

}  // namespace PoolbridgeSim
