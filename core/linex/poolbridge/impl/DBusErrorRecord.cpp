// SPDX-License-Identifier: MIT
#include "poolbridge/impl/DBusErrorRecord.h"

#include "common/ErrorRecords.h"

namespace DuravOd::Impl {

Common::Error MakeDBusError(const Common::ErrorLocation& location, DBusError& error) noexcept {
    Common::Error result;
    if (dbus_error_is_set(&error)) {
        result = Common::MakeDBusErrorRecord(location, error.name, error.message);
    }
    dbus_error_free(&error);
    return result;
}

}  // namespace DuravOd::Impl
