#pragma once

#include <dbus/dbus.h>

#include <string>

#include "common/Error.h"

namespace DuravOd::Impl {

// The bus name of the daemon generation on the client's bus.
Common::Error GetDaemonApi(DBusConnection* connection, std::string& busName);

}  // namespace DuravOd::Impl
