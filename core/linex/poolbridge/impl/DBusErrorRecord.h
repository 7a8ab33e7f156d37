// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include "common/Error.h"

namespace DuravOd::Impl {

// Converts a libdbus error into a DBusFailure record (success when it is not set), and always
// frees `error`.
Common::Error MakeDBusError(const Common::ErrorLocation& location, DBusError& error) noexcept;

}  // namespace DuravOd::Impl
