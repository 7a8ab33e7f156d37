// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

#include "common/Error.h"
#include "common/ErrorRecords.h"

// Typed readers of one reply value. Each works on its own copy of the iterator, checks the
// D-Bus type before touching the value, and writes its output only on success.
namespace DuravOd::Impl {

template <int TypeCode>
struct DBusBasic;
template <>
struct DBusBasic<DBUS_TYPE_UINT16> {
    using Type = uint16_t;
};
template <>
struct DBusBasic<DBUS_TYPE_BOOLEAN> {
    using Type = dbus_bool_t;
};
template <>
struct DBusBasic<DBUS_TYPE_STRING> {
    using Type = const char*;
};
template <>
struct DBusBasic<DBUS_TYPE_OBJECT_PATH> {
    using Type = const char*;
};

// What a variant reader hands out: strings are copied, object paths borrowed from the reply.
template <int TypeCode>
struct DBusVariantValue {
    using Type = typename DBusBasic<TypeCode>::Type;
};
template <>
struct DBusVariantValue<DBUS_TYPE_STRING> {
    using Type = std::string;
};

Common::Error UnexpectedValueError() noexcept;
Common::Error UnexpectedVariantError() noexcept;

template <int TypeCode>
Common::Error ExtractFromDBusValue(typename DBusBasic<TypeCode>::Type& value,
                                   DBusMessageIter iterator) {
    if (dbus_message_iter_get_arg_type(&iterator) != TypeCode) {
        return UnexpectedValueError();
    }
    dbus_message_iter_get_basic(&iterator, &value);
    return Common::SuccessError;
}

template <int TypeCode>
Common::Error ExtractFromDBusVariant(typename DBusVariantValue<TypeCode>::Type& value,
                                     DBusMessageIter iterator) {
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_VARIANT) {
        return UnexpectedVariantError();
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(&iterator, &inner);
    if constexpr (TypeCode == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        Common::Error result = ExtractFromDBusValue<DBUS_TYPE_STRING>(text, inner);
        if (!result.Failed()) {
            value = text;
        }
        return result;
    } else {
        return ExtractFromDBusValue<TypeCode>(value, inner);
    }
}

// Moves `iterator` onto the first member of the container it stands on. Returns false, and
// leaves it where it was, when it stands on a basic value or past the last value: libdbus
// aborts the process on a recurse there. An empty container leaves it past the end, where
// every reader reports UnexpectedReply.
bool EnterFirstMember(DBusMessageIter& iterator) noexcept;

// Success when libdbus accepts `path` as an object path; otherwise an error at `location`.
// A path with an embedded zero byte is refused: libdbus would see only the part before it.
Common::Error ValidateObjectPath(const Common::ErrorLocation& location, const std::string& path);

}  // namespace DuravOd::Impl
