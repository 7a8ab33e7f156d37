// SPDX-License-Identifier: MIT
#pragma once

#include <gio/gio.h>

#include <vector>

#include "poolbridge/StratisConfig.h"

namespace Bench {

// Walks a managed objects reply's body, "(a{oa{sa{sv}}})", with GVariant iterators into the
// records, as the library fills them.
void GDBusWalk(GVariant* body, std::vector<DuravOd::StratisPool>& pools);

// Parses a whole marshalled message with g_dbus_message_new_from_blob, then walks its body.
// Throws std::runtime_error when GDBus refuses the bytes.
void GDBusDecode(const std::vector<unsigned char>& blob, std::vector<DuravOd::StratisPool>& pools);

}  // namespace Bench
