// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <string>
#include <vector>

#include "common/Error.h"

// Readers of the first reply value of the calls that change the daemon's state. 1.x sends the
// value bare; 2.x and 3.x put a "changed" boolean before it, in a structure. Each reader checks
// every type before it reads and writes its output only on success; a wrong shape is
// UnexpectedReply at ExtractFromDBusValue, line 87, as for the first interface's readers.
namespace DuravOd::Impl {

// Finds the value in the first reply value. With `leadingChanged`, `reply` must stand on a
// structure (boolean, value): `changed` receives the boolean and `value` the member after it.
// Without, `value` is `reply` itself and `changed` is true.
Common::Error OpenResult(DBusMessageIter reply, bool leadingChanged, bool& changed,
                         DBusMessageIter& value);

Common::Error ReadBoolean(DBusMessageIter value, bool& flag);
Common::Error ReadObjectPath(DBusMessageIter value, std::string& path);
// An array of object paths, or of strings, into `texts`; an empty array gives an empty list.
Common::Error ReadObjectPathList(DBusMessageIter value, std::vector<std::string>& texts);
Common::Error ReadStringList(DBusMessageIter value, std::vector<std::string>& texts);

}  // namespace DuravOd::Impl
