// SPDX-License-Identifier: MIT
#include "ServiceLoop.h"

#include <fmt/format.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace PoolbridgeSim {
namespace {

void Require(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(fmt::format("{}: {}", what, std::strerror(-result)));
    }
}

}  // namespace

EventPtr NewServiceLoop() {
    sd_event* created = nullptr;
    Require(sd_event_new(&created), "creating the event loop");
    EventPtr event(created);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    Require(-pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr), "blocking the stop signals");
    // Without a handler, sd-event leaves the loop with the user data as exit status: 0.
    Require(sd_event_add_signal(event.get(), nullptr, SIGINT, nullptr, nullptr), "watching SIGINT");
    Require(sd_event_add_signal(event.get(), nullptr, SIGTERM, nullptr, nullptr),
            "watching SIGTERM");
    return event;
}

void AttachBus(sd_bus* bus, sd_event* event) {
    Require(sd_bus_attach_event(bus, event, SD_EVENT_PRIORITY_NORMAL), "attaching the bus");
    Require(sd_bus_set_exit_on_disconnect(bus, 1), "attaching the bus");
}

int RunServiceLoop(sd_event* event) {
    const int status = sd_event_loop(event);
    Require(status, "running the event loop");
    return status;
}

}  // namespace PoolbridgeSim
