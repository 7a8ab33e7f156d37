// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <memory>
#include <optional>
#include <string>

// The simulator's connection: which bus, and its hold on the daemon's name.
namespace PoolbridgeSim {

struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusClose>;

struct SlotRelease {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotRelease>;

// The bus at `address`, or the system bus (the one DBUS_SYSTEM_BUS_ADDRESS names, if set).
// Throws std::runtime_error.
BusPtr OpenBus(const std::optional<std::string>& address);

// Owns the daemon's bus name `name`, replacing a current owner that allows it, as the daemon
// claims its name; a later simulator may replace this one in turn. Throws std::runtime_error
// when the name stays with another owner or the bus refuses it.
void ClaimDaemonName(sd_bus* bus, const char* name);

// Stops `event`'s loop when the bus hands `name` to another owner.
SlotPtr StopOnNameLoss(sd_bus* bus, sd_event* event, const char* name);

}  // namespace PoolbridgeSim
