// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ReplyReaders.h"

#include <cstring>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/DBusErrorRecord.h"

namespace DuravOd::Impl {

Common::Error UnexpectedValueError() noexcept {
    return Common::MakeError(Common::UnexpectedReply, ClientLocation(UnexpectedValueSite));
}

Common::Error UnexpectedVariantError() noexcept {
    return Common::MakeError(Common::UnexpectedReply, ClientLocation(UnexpectedVariantSite));
}

bool EnterFirstMember(DBusMessageIter& iterator) noexcept {
    if (!dbus_type_is_container(dbus_message_iter_get_arg_type(&iterator))) {
        return false;
    }
    DBusMessageIter member;
    dbus_message_iter_recurse(&iterator, &member);
    iterator = member;
    return true;
}

Common::Error ValidateObjectPath(const Common::ErrorLocation& location, const std::string& path) {
    DBusError error;
    dbus_error_init(&error);
    if (std::strlen(path.c_str()) != path.size()) {
        dbus_set_error_const(&error, DBUS_ERROR_INVALID_ARGS, "Object path contains a zero byte");
        return MakeDBusError(location, error);
    }
    if (dbus_validate_path(path.c_str(), &error)) {
        return Common::SuccessError;
    }
    if (dbus_error_is_set(&error)) {
        return MakeDBusError(location, error);
    }
    return Common::MakeError(Common::StratisRequestFailed, location);
}

}  // namespace DuravOd::Impl
