// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <memory>

namespace DuravOd::Impl {

struct MessageUnref {
    void operator()(DBusMessage* message) const noexcept { dbus_message_unref(message); }
};

// Owns one reference to a message; declare the call before its reply so that the reply is
// released first.
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

}  // namespace DuravOd::Impl
