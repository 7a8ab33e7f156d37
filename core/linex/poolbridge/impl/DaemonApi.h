#pragma once

#include <dbus/dbus.h>

#include <string>

#include "common/Error.h"
#include "poolbridge/impl/ClientChannel.h"

namespace DuravOd::Impl {

// The bus name of the daemon generation on the client's bus.
Common::Error GetDaemonApi(const ClientChannel& channel, std::string& busName);

}  // namespace DuravOd::Impl
