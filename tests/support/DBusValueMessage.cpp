// SPDX-License-Identifier: MIT
// Writing value trees into messages and reading them back.
#include <cstring>
#include <new>
#include <stdexcept>

#include "support/DBusValue.h"

namespace TestSupport {
namespace {

[[noreturn]] void Refuse(const std::string& what, const Value& value) {
    throw std::invalid_argument(what + ": " + ToString(value));
}

void CheckSingleType(const std::string& signature, const Value& value) {
    if (!dbus_signature_validate_single(signature.c_str(), nullptr)) {
        Refuse("not one complete type \"" + signature + "\"", value);
    }
}

// Everything libdbus would refuse, and abort the process for, is refused here first.
void Validate(const Value& value, bool allowRaw) {
    switch (value.type()) {
        case Value::Type::String:
            if (value.IsRaw()) {
                if (!allowRaw) {
                    Refuse("raw strings exist only in MakeMessage's in-memory messages", value);
                }
            } else if (value.Text().find('\0') != std::string::npos ||
                       !dbus_validate_utf8(value.Text().c_str(), nullptr)) {
                Refuse("not a valid D-Bus string (use RawString)", value);
            }
            return;
        case Value::Type::ObjectPath:
            if (!dbus_validate_path(value.Text().c_str(), nullptr)) {
                Refuse("not a valid object path", value);
            }
            return;
        case Value::Type::Signature:
            if (!dbus_signature_validate(value.Text().c_str(), nullptr)) {
                Refuse("not a valid signature", value);
            }
            return;
        case Value::Type::Struct:
            if (value.Children().empty()) {
                Refuse("a structure needs at least one field", value);
            }
            break;
        case Value::Type::Array:
            CheckSingleType(value.ElementSignature(), value);
            for (const Value& element : value.Children()) {
                if (element.Signature() != value.ElementSignature()) {
                    Refuse("element " + ToString(element) + " does not match", value);
                }
            }
            break;
        case Value::Type::Dict: {
            const std::string& key = value.ElementSignature();
            if (key.size() != 1 || !dbus_type_is_basic(key[0])) {
                Refuse("a dictionary key must be of a basic type", value);
            }
            CheckSingleType(value.ValueSignature(), value);
            for (const auto& [entryKey, entryValue] : value.DictEntries()) {
                if (entryKey.Signature() != key ||
                    entryValue.Signature() != value.ValueSignature()) {
                    Refuse("entry " + ToString(entryKey) + " does not match", value);
                }
                Validate(entryKey, allowRaw);
                Validate(entryValue, allowRaw);
            }
            return;
        }
        default:
            return;
    }
    for (const Value& child : value.Children()) {
        Validate(child, allowRaw);
    }
}

void Check(dbus_bool_t appended) {
    if (!appended) {
        throw std::bad_alloc();
    }
}

template <typename T>
void AppendBasic(DBusMessageIter* iterator, int type, T value) {
    Check(dbus_message_iter_append_basic(iterator, type, &value));
}

void AppendText(DBusMessageIter* iterator, const Value& value) {
    // A raw string is written as a placeholder of the same length; MakeMessage patches it.
    std::string placeholder;
    const char* text = value.Text().c_str();
    if (value.IsRaw()) {
        placeholder.assign(value.Text().size(), 'x');
        text = placeholder.c_str();
    }
    AppendBasic(iterator, static_cast<int>(value.type()), text);
}

void AppendTree(DBusMessageIter* iterator, const Value& value);

void AppendContainer(DBusMessageIter* iterator, int type, const char* signature,
                     const std::vector<Value>& children) {
    DBusMessageIter inner;
    Check(dbus_message_iter_open_container(iterator, type, signature, &inner));
    for (const Value& child : children) {
        AppendTree(&inner, child);
    }
    Check(dbus_message_iter_close_container(iterator, &inner));
}

void AppendDict(DBusMessageIter* iterator, const Value& value) {
    std::string entrySignature = "{" + value.ElementSignature() + value.ValueSignature() + "}";
    DBusMessageIter array;
    Check(dbus_message_iter_open_container(iterator, DBUS_TYPE_ARRAY, entrySignature.c_str(),
                                           &array));
    for (const auto& [key, entryValue] : value.DictEntries()) {
        DBusMessageIter entry;
        Check(dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry));
        AppendTree(&entry, key);
        AppendTree(&entry, entryValue);
        Check(dbus_message_iter_close_container(&array, &entry));
    }
    Check(dbus_message_iter_close_container(iterator, &array));
}

void AppendTree(DBusMessageIter* iterator, const Value& value) {
    int type = static_cast<int>(value.type());
    switch (value.type()) {
        case Value::Type::String:
        case Value::Type::ObjectPath:
        case Value::Type::Signature:
            return AppendText(iterator, value);
        case Value::Type::Boolean:
            return AppendBasic<dbus_bool_t>(iterator, type, value.Unsigned() != 0);
        case Value::Type::Byte:
            return AppendBasic(iterator, type, static_cast<uint8_t>(value.Unsigned()));
        case Value::Type::Int16:
            return AppendBasic(iterator, type, static_cast<int16_t>(value.Signed()));
        case Value::Type::UInt16:
            return AppendBasic(iterator, type, static_cast<uint16_t>(value.Unsigned()));
        case Value::Type::Int32:
            return AppendBasic(iterator, type, static_cast<int32_t>(value.Signed()));
        case Value::Type::UInt32:
            return AppendBasic(iterator, type, static_cast<uint32_t>(value.Unsigned()));
        case Value::Type::Int64:
            return AppendBasic(iterator, type, static_cast<int64_t>(value.Signed()));
        case Value::Type::UInt64:
            return AppendBasic(iterator, type, static_cast<uint64_t>(value.Unsigned()));
        case Value::Type::Double:
            return AppendBasic(iterator, type, value.Number());
        case Value::Type::Variant:
            return AppendContainer(iterator, DBUS_TYPE_VARIANT,
                                   value.Children().front().Signature().c_str(), value.Children());
        case Value::Type::Struct:
            return AppendContainer(iterator, DBUS_TYPE_STRUCT, nullptr, value.Children());
        case Value::Type::Array:
            return AppendContainer(iterator, DBUS_TYPE_ARRAY, value.ElementSignature().c_str(),
                                   value.Children());
        case Value::Type::Dict:
            return AppendDict(iterator, value);
    }
}

// Writes the bytes of every raw string over its placeholder, walking tree and message together.
void PatchRaw(DBusMessageIter* iterator, const Value& value) {
    if (!value.HoldsRaw()) {
        return;
    }
    if (value.type() == Value::Type::String) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(iterator, &text);
        std::memcpy(const_cast<char*>(text), value.Text().data(), value.Text().size());
        return;
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(iterator, &inner);
    if (value.type() != Value::Type::Dict) {
        for (const Value& child : value.Children()) {
            PatchRaw(&inner, child);
            dbus_message_iter_next(&inner);
        }
        return;
    }
    for (const auto& [key, entryValue] : value.DictEntries()) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&inner, &entry);
        PatchRaw(&entry, key);
        dbus_message_iter_next(&entry);
        PatchRaw(&entry, entryValue);
        dbus_message_iter_next(&inner);
    }
}

OwnedMessage NewMessage(MessageKind kind) {
    OwnedMessage message(
        kind == MessageKind::Signal
            ? dbus_message_new_signal("/org/poolbridge/Test", "org.poolbridge.Test", "Values")
            : dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    if (message == nullptr) {
        throw std::bad_alloc();
    }
    if (kind == MessageKind::MethodReturn) {
        Check(dbus_message_set_reply_serial(message.get(), 1));
    }
    dbus_message_set_serial(message.get(), 1);
    return message;
}

// Marshals and demarshals, so the result is checked and laid out as a received message.
OwnedMessage AsReceived(DBusMessage* message) {
    char* bytes = nullptr;
    int length = 0;
    Check(dbus_message_marshal(message, &bytes, &length));
    DBusError error;
    dbus_error_init(&error);
    OwnedMessage received(dbus_message_demarshal(bytes, length, &error));
    dbus_free(bytes);
    if (received == nullptr) {
        std::string problem = error.message != nullptr ? error.message : "out of memory";
        dbus_error_free(&error);
        throw std::runtime_error("libdbus refused the built message: " + problem);
    }
    return received;
}

Value ReadBasic(DBusMessageIter* iterator, int type) {
    DBusBasicValue basic;
    dbus_message_iter_get_basic(iterator, &basic);
    switch (type) {
        case DBUS_TYPE_STRING:
            return Value::String(basic.str);
        case DBUS_TYPE_OBJECT_PATH:
            return Value::ObjectPath(basic.str);
        case DBUS_TYPE_SIGNATURE:
            return Value::Signature(basic.str);
        case DBUS_TYPE_BOOLEAN:
            return Value::Boolean(basic.bool_val != 0);
        case DBUS_TYPE_BYTE:
            return Value::Byte(basic.byt);
        case DBUS_TYPE_INT16:
            return Value::Int16(basic.i16);
        case DBUS_TYPE_UINT16:
            return Value::UInt16(basic.u16);
        case DBUS_TYPE_INT32:
            return Value::Int32(basic.i32);
        case DBUS_TYPE_UINT32:
            return Value::UInt32(basic.u32);
        case DBUS_TYPE_INT64:
            return Value::Int64(basic.i64);
        case DBUS_TYPE_UINT64:
            return Value::UInt64(basic.u64);
        case DBUS_TYPE_DOUBLE:
            return Value::Double(basic.dbl);
        default:
            throw std::invalid_argument("unsupported D-Bus type " + std::to_string(type));
    }
}

std::string SignatureAt(DBusMessageIter* iterator) {
    char* signature = dbus_message_iter_get_signature(iterator);
    if (signature == nullptr) {
        throw std::bad_alloc();
    }
    std::string text = signature;
    dbus_free(signature);
    return text;
}

std::vector<Value> ReadAll(DBusMessageIter* iterator) {
    std::vector<Value> values;
    while (dbus_message_iter_get_arg_type(iterator) != DBUS_TYPE_INVALID) {
        values.push_back(ReadValue(iterator));
        dbus_message_iter_next(iterator);
    }
    return values;
}

Value ReadDict(DBusMessageIter* iterator, const std::string& signature) {
    // signature is "a{KV}" with a one-character basic key.
    std::string key = signature.substr(2, 1);
    std::string value = signature.substr(3, signature.size() - 4);
    Value::Entries entries;
    DBusMessageIter array;
    dbus_message_iter_recurse(iterator, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&array, &entry);
        Value entryKey = ReadValue(&entry);
        dbus_message_iter_next(&entry);
        entries.emplace_back(std::move(entryKey), ReadValue(&entry));
        dbus_message_iter_next(&array);
    }
    return Value::Dict(std::move(key), std::move(value), std::move(entries));
}

}  // namespace

void AppendValue(DBusMessageIter* iterator, const Value& value) {
    Validate(value, false);
    AppendTree(iterator, value);
}

void AppendValues(DBusMessage* message, const std::vector<Value>& values) {
    for (const Value& value : values) {
        Validate(value, false);
    }
    DBusMessageIter iterator;
    dbus_message_iter_init_append(message, &iterator);
    for (const Value& value : values) {
        AppendTree(&iterator, value);
    }
}

OwnedMessage MakeMessage(const std::vector<Value>& values, MessageKind kind) {
    for (const Value& value : values) {
        Validate(value, true);
    }
    OwnedMessage built = NewMessage(kind);
    DBusMessageIter appender;
    dbus_message_iter_init_append(built.get(), &appender);
    for (const Value& value : values) {
        AppendTree(&appender, value);
    }
    OwnedMessage received = AsReceived(built.get());
    DBusMessageIter reader;
    if (dbus_message_iter_init(received.get(), &reader)) {
        for (const Value& value : values) {
            PatchRaw(&reader, value);
            dbus_message_iter_next(&reader);
        }
    }
    return received;
}

Value ReadValue(DBusMessageIter* iterator) {
    int type = dbus_message_iter_get_arg_type(iterator);
    if (type == DBUS_TYPE_INVALID) {
        throw std::out_of_range("no value at the iterator");
    }
    if (dbus_type_is_basic(type)) {
        return ReadBasic(iterator, type);
    }
    if (type == DBUS_TYPE_ARRAY) {
        std::string signature = SignatureAt(iterator);
        if (dbus_message_iter_get_element_type(iterator) == DBUS_TYPE_DICT_ENTRY) {
            return ReadDict(iterator, signature);
        }
        DBusMessageIter elements;
        dbus_message_iter_recurse(iterator, &elements);
        return Value::Array(signature.substr(1), ReadAll(&elements));
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(iterator, &inner);
    if (type == DBUS_TYPE_VARIANT) {
        return Value::Variant(ReadValue(&inner));
    }
    if (type == DBUS_TYPE_STRUCT) {
        return Value::Struct(ReadAll(&inner));
    }
    throw std::invalid_argument("unsupported D-Bus type " + std::to_string(type));
}

std::vector<Value> ReadValues(DBusMessage* message) {
    DBusMessageIter iterator;
    if (!dbus_message_iter_init(message, &iterator)) {
        return {};
    }
    return ReadAll(&iterator);
}

}  // namespace TestSupport
