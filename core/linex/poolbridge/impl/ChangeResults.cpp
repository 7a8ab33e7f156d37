// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ChangeResults.h"

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {
namespace {

Common::Error ReadTextList(DBusMessageIter value, int elementType,
                           std::vector<std::string>& texts) {
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&value) != elementType) {
        return UnexpectedValueError();
    }
    std::vector<std::string> read;
    DBusMessageIter element;
    dbus_message_iter_recurse(&value, &element);
    while (dbus_message_iter_get_arg_type(&element) == elementType) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&element, &text);
        read.emplace_back(text);
        dbus_message_iter_next(&element);
    }
    texts.swap(read);
    return Common::SuccessError;
}

}  // namespace

Common::Error OpenResult(DBusMessageIter reply, bool leadingChanged, bool& changed,
                         DBusMessageIter& value) {
    if (!leadingChanged) {
        value = reply;
        changed = true;
        return Common::SuccessError;
    }
    if (dbus_message_iter_get_arg_type(&reply) != DBUS_TYPE_STRUCT) {
        return UnexpectedValueError();
    }
    DBusMessageIter member;
    dbus_message_iter_recurse(&reply, &member);
    bool flag = false;
    if (Common::Error read = ReadBoolean(member, flag); read.Failed()) {
        return read;
    }
    if (!dbus_message_iter_next(&member)) {
        return UnexpectedValueError();
    }
    changed = flag;
    value = member;
    return Common::SuccessError;
}

Common::Error ReadBoolean(DBusMessageIter value, bool& flag) {
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) {
        return UnexpectedValueError();
    }
    dbus_bool_t boolean = FALSE;
    dbus_message_iter_get_basic(&value, &boolean);
    flag = boolean != FALSE;
    return Common::SuccessError;
}

Common::Error ReadObjectPath(DBusMessageIter value, std::string& path) {
    const char* text = nullptr;
    if (Common::Error read = ExtractFromDBusValue<DBUS_TYPE_OBJECT_PATH>(text, value);
        read.Failed()) {
        return read;
    }
    path = text;
    return Common::SuccessError;
}

Common::Error ReadObjectPathList(DBusMessageIter value, std::vector<std::string>& texts) {
    return ReadTextList(value, DBUS_TYPE_OBJECT_PATH, texts);
}

Common::Error ReadStringList(DBusMessageIter value, std::vector<std::string>& texts) {
    return ReadTextList(value, DBUS_TYPE_STRING, texts);
}

}  // namespace DuravOd::Impl
