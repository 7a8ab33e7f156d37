#pragma once

#include <dbus/dbus.h>

#include "poolbridge/impl/CallTimeouts.h"

namespace DuravOd::Impl {

// What every operation needs from its client: the bus connection, null when there is none,
// and how long each kind of call waits for its reply.
struct ClientChannel {
    DBusConnection* connection = nullptr;
    CallTimeouts timeouts;
};

}  // namespace DuravOd::Impl
