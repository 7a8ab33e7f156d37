// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <vector>

#include "common/Error.h"
#include "poolbridge/StratisConfig.h"
#include "poolbridge/impl/ApiGeneration.h"

namespace DuravOd::Impl {

// Reads a managed objects dictionary (object path to interfaces to properties) standing at
// `reply` into the pools it describes: every block device and filesystem under the pool its
// "Pool" property names, the pools sorted byte-wise by object path. Needs only the message,
// no connection.
//
// All or nothing: on success `pools` is replaced whole; on a failure, and also when an
// allocation throws, `pools` is left exactly as it was.
Common::Error ReadManagedObjects(const DBusMessageIter& reply, std::vector<StratisPool>& pools);

// The same for the objects of `api`'s generation, read from its interfaces: 3.x sizes in bytes
// become 512-byte sectors as 1.x reported them, 3.x option pairs unknown values as empty
// texts; 2.x objects carry no sizes, so those texts stay empty.
Common::Error ReadManagedObjects(const DBusMessageIter& reply, const ApiGeneration& api,
                                 std::vector<StratisPool>& pools);

}  // namespace DuravOd::Impl
