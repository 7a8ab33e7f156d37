// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ReadWatch.h"

#include <new>

namespace DuravOd::Impl {
namespace {

// The connection's read watch while libdbus has it added; owned by the connection's watch list.
struct ConnectionWatches {
    DBusWatch* reading = nullptr;
};

// One slot for every connection of the process, allocated on first use and kept.
dbus_int32_t WatchesSlot() noexcept {
    static dbus_int32_t slot = -1;
    static const bool allocated = dbus_connection_allocate_data_slot(&slot);
    return allocated ? slot : -1;
}

dbus_bool_t AddWatch(DBusWatch* watch, void* data) {
    if ((dbus_watch_get_flags(watch) & DBUS_WATCH_READABLE) != 0) {
        static_cast<ConnectionWatches*>(data)->reading = watch;
    }
    return TRUE;
}

void RemoveWatch(DBusWatch* watch, void* data) {
    auto* watches = static_cast<ConnectionWatches*>(data);
    if (watches->reading == watch) {
        watches->reading = nullptr;
    }
}

// Whether the watch is enabled is asked when it is used.
void ToggleWatch(DBusWatch* /*watch*/, void* /*data*/) {}

void FreeWatches(void* data) {
    delete static_cast<ConnectionWatches*>(data);
}

}  // namespace

bool WatchReading(DBusConnection* connection) noexcept {
    const dbus_int32_t slot = WatchesSlot();
    if (slot < 0) {
        return false;
    }
    auto* watches = new (std::nothrow) ConnectionWatches;
    if (watches == nullptr) {
        return false;
    }
    if (!dbus_connection_set_watch_functions(connection, AddWatch, RemoveWatch, ToggleWatch,
                                             watches, FreeWatches)) {
        delete watches;
        return false;
    }
    // The watch list frees `watches` when the connection goes, after removing every watch.
    return dbus_connection_set_data(connection, slot, watches, nullptr);
}

bool ReadThroughWatch(DBusConnection* connection) noexcept {
    const dbus_int32_t slot = WatchesSlot();
    if (slot < 0) {
        return false;
    }
    auto* watches = static_cast<ConnectionWatches*>(dbus_connection_get_data(connection, slot));
    if (watches == nullptr || watches->reading == nullptr ||
        !dbus_watch_get_enabled(watches->reading)) {
        return false;
    }
    return dbus_watch_handle(watches->reading, DBUS_WATCH_READABLE);
}

}  // namespace DuravOd::Impl
