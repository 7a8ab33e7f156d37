#pragma once

#include <dbus/dbus.h>

#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisConfig.h"

namespace DuravOd::Impl {

// Reads a managed objects dictionary (object path to interfaces to properties) standing at
// `reply` into the pools it describes: every block device and filesystem under the pool its
// "Pool" property names, the pools sorted byte-wise by object path. Needs only the message,
// no connection.
//
// All or nothing: on success `pools` is replaced whole; on a failure, and also when an
// allocation throws, `pools` is left exactly as it was.
Common::Error ReadManagedObjects(const DBusMessageIter& reply, std::vector<StratisPool>& pools);

}  // namespace DuravOd::Impl
