// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include "poolbridge/impl/CallTimeouts.h"

namespace DuravOd::Impl {

class CallTemplates;

// What every operation needs from its client: the bus connection, null when there is none,
// how long each kind of call waits for its reply, and the client's kept call messages, null
// where calls build every message.
struct ClientChannel {
    DBusConnection* connection = nullptr;
    CallTimeouts timeouts;
    CallTemplates* templates = nullptr;
};

}  // namespace DuravOd::Impl
