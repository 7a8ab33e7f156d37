// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include "common/Error.h"
#include "common/ErrorRecords.h"

namespace DuravOd::Impl {

Common::Error UnexpectedDictionaryError() noexcept;

// Whether the keys of the dictionary at `dictionary` are text, read from its signature. Only
// an empty dictionary needs it: otherwise the first entry's key tells.
bool HasTextKeys(DBusMessageIter dictionary);

inline bool IsTextType(int type) noexcept {
    return type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH;
}

// Walks the dictionary at `dictionary` and calls `step(key, value)` for each entry, with the
// key borrowed from the message and an iterator standing on the entry's value. The first
// failing step ends the walk and is its result.
//
// Anything but an array of dict entries whose keys are strings or object paths is an
// unexpected reply: libdbus aborts on a read of the wrong type, so every type is checked
// before a value is opened or read. The step is a template parameter so that the walk of a
// large reply costs no indirect call per entry.
template <typename Step>
Common::Error IterateDBusDict(DBusMessageIter dictionary, Step&& step) {
    if (dbus_message_iter_get_arg_type(&dictionary) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&dictionary) != DBUS_TYPE_DICT_ENTRY) {
        return UnexpectedDictionaryError();
    }
    DBusMessageIter entries;
    dbus_message_iter_recurse(&dictionary, &entries);
    if (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_INVALID) {
        return HasTextKeys(dictionary) ? Common::SuccessError : UnexpectedDictionaryError();
    }
    // Every entry has the element type of the array, so the first key's type stands for all.
    bool firstEntry = true;
    do {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (firstEntry && !IsTextType(dbus_message_iter_get_arg_type(&entry))) {
            return UnexpectedDictionaryError();
        }
        firstEntry = false;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (!dbus_message_iter_next(&entry)) {
            return UnexpectedDictionaryError();
        }
        if (Common::Error result = step(key, static_cast<const DBusMessageIter&>(entry));
            result.Failed()) {
            return result;
        }
    } while (dbus_message_iter_next(&entries));
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
