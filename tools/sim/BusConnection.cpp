// SPDX-License-Identifier: MIT
#include "BusConnection.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace PoolbridgeSim {
namespace {

void Require(int result, const std::string& what) {
    if (result < 0) {
        throw std::runtime_error(fmt::format("{}: {}", what, std::strerror(-result)));
    }
}

// What the name watch needs; sd-bus frees it with the watch's slot.
struct NameWatch {
    sd_event* event;
    const char* name;
};

int OnNameLost(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    const auto& watch = *static_cast<NameWatch*>(userdata);
    const char* name = nullptr;
    if (sd_bus_message_read_basic(signal, 's', &name) > 0 && std::strcmp(name, watch.name) == 0) {
        fmt::print(stderr, "poolbridge-sim: the name {} went to another owner, stopping\n",
                   watch.name);
        sd_event_exit(watch.event, 0);
    }
    return 0;
}

void DeleteNameWatch(void* userdata) {
    delete static_cast<NameWatch*>(userdata);
}

}  // namespace

BusPtr OpenBus(const std::optional<std::string>& address) {
    sd_bus* opened = nullptr;
    if (!address) {
        Require(sd_bus_open_system(&opened), "connecting to the system bus");
        return BusPtr(opened);
    }
    Require(sd_bus_new(&opened), "creating a bus connection");
    BusPtr bus(opened);
    Require(sd_bus_set_address(bus.get(), address->c_str()),
            fmt::format("bus address \"{}\"", *address));
    Require(sd_bus_set_bus_client(bus.get(), 1), "creating a bus connection");
    Require(sd_bus_start(bus.get()), fmt::format("connecting to the bus at \"{}\"", *address));
    return bus;
}

void ClaimDaemonName(sd_bus* bus, const char* name) {
    const int result = sd_bus_request_name(
        bus, name, SD_BUS_NAME_REPLACE_EXISTING | SD_BUS_NAME_ALLOW_REPLACEMENT);
    if (result == -EEXIST) {
        throw std::runtime_error(
            fmt::format("{} is owned by another process that does not allow replacement", name));
    }
    Require(result, fmt::format("claiming the name {}", name));
}

SlotPtr StopOnNameLoss(sd_bus* bus, sd_event* event, const char* name) {
    auto* watch = new NameWatch{event, name};
    sd_bus_slot* slot = nullptr;
    const int result =
        sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameLost", &OnNameLost, watch);
    if (result < 0) {
        delete watch;
    }
    Require(result, "watching the name");
    SlotPtr owned(slot);
    sd_bus_slot_set_destroy_callback(slot, &DeleteNameWatch);
    return owned;
}

}  // namespace PoolbridgeSim
