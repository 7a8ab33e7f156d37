// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <string>

#include "common/Error.h"
#include "poolbridge/impl/CallSites.h"

// Readers of the value shapes that only the 2.x and 3.x daemons send. Like the 1.x readers,
// each checks every container and type before it reads, works on its own copy of the iterator
// and writes its output only on success; a shape that does not fit is UnexpectedReply.
namespace DuravOd::Impl {

// Moves `iterator` onto the first member of the structure it stands on; false, and unmoved,
// when it stands on anything else.
bool EnterStruct(DBusMessageIter& iterator) noexcept;

// Moves `iterator` onto the first element of the array of `elementType` it stands on (past
// the end for an empty array); false, and unmoved, when it stands on anything else.
bool EnterArrayOf(DBusMessageIter& iterator, int elementType) noexcept;

// The result of a newer daemon's change, a structure led by the "changed" flag: reads the
// flag, and leaves `rest` on the member after it.
Common::Error OpenChangedResult(DBusMessageIter result, bool& changed, DBusMessageIter& rest);

// A newer daemon's answer to a change, with `reply` on its first value, the result: a refusal,
// or a return code or message that cannot be read, is StratisRequestFailed at the call's
// refusedLine; then a result not led by the "changed" flag is StratisRequestFailed at its
// pathUnreadLine over UnexpectedReply. `rest` is left on the result's member after the flag.
Common::Error CheckChangedResult(DBusMessageIter reply, const CallSite& call, bool& changed,
                                 DBusMessageIter& rest);

// An option pair (bs): whether it holds a value, and the text borrowed from the reply.
Common::Error ExtractOptionPair(bool& present, const char*& text, DBusMessageIter iterator);

// An option pair (bs): the text for (true, text), the empty text for (false, anything).
Common::Error ExtractOptionalText(std::string& value, DBusMessageIter iterator);

// An option pair (bs) of a byte count: its sectors for (true, bytes), the empty text for
// (false, anything).
Common::Error ExtractOptionalSectors(std::string& sectors, DBusMessageIter iterator);

// The daemon's decimal count of bytes as the decimal count of 512-byte sectors. Anything but
// decimal digits that fit 64 bits and make whole sectors is UnexpectedReply.
Common::Error SectorsFromBytes(const char* bytes, std::string& sectors);

// The refusal a 1.x daemon gives for a create whose name is in use, for a newer daemon's
// answer that there was nothing to do: StratisRequestFailed at the call's nameInUseLine over a
// StratisReturnCode with "RetCode" 2 and the name as "Message".
Common::Error NameInUse(const CallSite& call, const char* name);

// What a newer daemon's create names after the "changed" flag: one object (o...), or a list of
// them a(o...).
enum class CreatedShape { One, List };

// A newer daemon's answer to a create, with `reply` on its first value, checked as
// CheckChangedResult does: not changed is NameInUse for `name`; otherwise the first created
// object's path, or StratisRequestFailed at the call's pathUnreadLine over UnexpectedReply.
Common::Error ReadCreatedPath(DBusMessageIter& reply, const CallSite& call, const char* name,
                              CreatedShape shape, std::string& path);

}  // namespace DuravOd::Impl
