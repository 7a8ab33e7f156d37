// SPDX-License-Identifier: MIT
#include "poolbridge/impl/MessageWriter.h"

#include <cstring>

namespace DuravOd::Impl {
namespace {

// Marshalled, a text takes its 4-byte length, its bytes and a zero byte, after at most 3 bytes
// of padding; an array its 4-byte length and at most 7 bytes of padding before its first
// element; the (bool, uint16) struct at most 16 bytes.
constexpr size_t TextOverhead = 4 + 1;
constexpr size_t TextPadding = 3;
constexpr size_t ArrayOverhead = 4 + 7;
constexpr size_t BoolUint16StructBytes = 16;
// A structure starts at a multiple of 8 (at most 7 bytes of padding), a boolean takes 4 bytes
// after at most 3 of padding.
constexpr size_t StructPadding = 7;
constexpr size_t BooleanBytes = 4 + 3;

size_t TextsBytesBound(const std::vector<std::string>& texts) noexcept {
    size_t bytes = ArrayOverhead;
    for (const std::string& text : texts) {
        bytes += text.size() + TextOverhead + TextPadding;
    }
    return bytes;
}

size_t TextsBytesFloor(const std::vector<std::string>& texts) noexcept {
    size_t bytes = 0;
    for (const std::string& text : texts) {
        bytes += text.size() + TextOverhead;
    }
    return bytes;
}

bool AppendTextArray(DBusMessage* message, int elementType, const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts) {
        pointers.push_back(text.c_str());
    }
    const char** first = pointers.empty() ? nullptr : pointers.data();
    return dbus_message_append_args(message, DBUS_TYPE_ARRAY, elementType, &first,
                                    static_cast<int>(pointers.size()), DBUS_TYPE_INVALID);
}

bool AppendBasic(DBusMessageIter& into, int type, const void* value) {
    return dbus_message_iter_append_basic(&into, type, value);
}

// Every container opened is closed or abandoned on each path, so a failed append leaves the
// message whole; the writer's status then keeps it from being sent. `fill` appends the
// structure's members and says whether all of them went in.
template <typename Fill>
bool AppendStruct(DBusMessageIter& into, Fill&& fill) {
    DBusMessageIter structure;
    if (!dbus_message_iter_open_container(&into, DBUS_TYPE_STRUCT, nullptr, &structure)) {
        return false;
    }
    if (!fill(structure)) {
        dbus_message_iter_abandon_container(&into, &structure);
        return false;
    }
    return dbus_message_iter_close_container(&into, &structure);
}

bool AppendOptionPair(DBusMessageIter& into, bool flag, const char* text) {
    return AppendStruct(into, [flag, &text](DBusMessageIter& pair) {
        dbus_bool_t boolean = flag ? TRUE : FALSE;
        return AppendBasic(pair, DBUS_TYPE_BOOLEAN, &boolean) &&
               AppendBasic(pair, DBUS_TYPE_STRING, &text);
    });
}

bool AppendTextPair(DBusMessageIter& into, const char* first, const char* second) {
    return AppendStruct(into, [&first, &second](DBusMessageIter& pair) {
        return AppendBasic(pair, DBUS_TYPE_STRING, &first) &&
               AppendBasic(pair, DBUS_TYPE_STRING, &second);
    });
}

bool AppendNameWithoutSize(DBusMessageIter& into, const char* name) {
    return AppendStruct(into, [&name](DBusMessageIter& entry) {
        return AppendBasic(entry, DBUS_TYPE_STRING, &name) && AppendOptionPair(entry, false, "");
    });
}

}  // namespace

bool AppendStringArray(DBusMessage* message, const std::vector<std::string>& strings) {
    return AppendTextArray(message, DBUS_TYPE_STRING, strings);
}

MessageWriter::MessageWriter(DBusMessage* message) noexcept : message_(message) {
    dbus_error_init(&textError_);
}

MessageWriter::~MessageWriter() {
    dbus_error_free(&textError_);
}

bool MessageWriter::CheckText(const char* text) {
    if (!Usable()) {
        return false;
    }
    if (!dbus_validate_utf8(text, &textError_)) {
        if (!dbus_error_is_set(&textError_)) {
            dbus_set_error_const(&textError_, DBUS_ERROR_INVALID_ARGS, "Text is not valid UTF-8");
        }
        status_ = Status::InvalidText;
        return false;
    }
    return true;
}

bool MessageWriter::CheckText(const std::string& text, const char* argument) {
    if (!Usable()) {
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        dbus_set_error(&textError_, DBUS_ERROR_INVALID_ARGS,
                       "%s contains a zero byte, which D-Bus text cannot hold", argument);
        status_ = Status::InvalidText;
        return false;
    }
    return CheckText(text.c_str());
}

// Arguments that could not fit in one bus message are refused before libdbus copies them.
bool MessageWriter::Fits(size_t floorBytes, size_t boundBytes) noexcept {
    if (floorBytes > MaxBusMessageBytes) {
        status_ = Status::TooLarge;
        return false;
    }
    bodyBound_ += boundBytes;
    return true;
}

bool MessageWriter::FitsText(size_t length) noexcept {
    return Fits(length + TextOverhead, length + TextOverhead + TextPadding);
}

bool MessageWriter::FitsTexts(const std::vector<std::string>& texts) noexcept {
    return Fits(TextsBytesFloor(texts), TextsBytesBound(texts));
}

void MessageWriter::Appended(dbus_bool_t ok) noexcept {
    if (!ok && status_ == Status::Ok) {
        status_ = Status::OutOfMemory;
    }
}

void MessageWriter::String(const std::string& text, const char* argument) {
    if (CheckText(text, argument) && FitsText(text.size())) {
        const char* chars = text.c_str();
        Appended(dbus_message_append_args(message_, DBUS_TYPE_STRING, &chars, DBUS_TYPE_INVALID));
    }
}

void MessageWriter::Strings(const char* first, const char* second) {
    if (CheckText(first) && CheckText(second) && FitsText(std::strlen(first)) &&
        FitsText(std::strlen(second))) {
        Appended(dbus_message_append_args(message_, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING,
                                          &second, DBUS_TYPE_INVALID));
    }
}

void MessageWriter::AppendArray(int elementType, const std::vector<std::string>& texts,
                                const char* argument) {
    if (!Usable()) {
        return;
    }
    for (const std::string& text : texts) {
        if (!CheckText(text, argument)) {
            return;
        }
    }
    if (FitsTexts(texts)) {
        Appended(AppendTextArray(message_, elementType, texts));
    }
}

void MessageWriter::StringArray(const std::vector<std::string>& strings, const char* argument) {
    AppendArray(DBUS_TYPE_STRING, strings, argument);
}

// Object paths reach the writer only after ValidateObjectPath accepted them.
void MessageWriter::ObjectPath(const std::string& path) {
    if (Usable() && FitsText(path.size())) {
        const char* text = path.c_str();
        Appended(
            dbus_message_append_args(message_, DBUS_TYPE_OBJECT_PATH, &text, DBUS_TYPE_INVALID));
    }
}

void MessageWriter::ObjectPathArray(const std::vector<std::string>& paths) {
    if (Usable() && FitsTexts(paths)) {
        Appended(AppendTextArray(message_, DBUS_TYPE_OBJECT_PATH, paths));
    }
}

void MessageWriter::BoolUint16Struct(bool flag, uint16_t number) {
    if (!Usable()) {
        return;
    }
    bodyBound_ += BoolUint16StructBytes;
    DBusMessageIter arguments;
    dbus_message_iter_init_append(message_, &arguments);
    Appended(AppendStruct(arguments, [flag, &number](DBusMessageIter& structure) {
        dbus_bool_t boolean = flag ? TRUE : FALSE;
        return AppendBasic(structure, DBUS_TYPE_BOOLEAN, &boolean) &&
               AppendBasic(structure, DBUS_TYPE_UINT16, &number);
    }));
}

void MessageWriter::BoolStringStruct(bool flag, const char* text) {
    if (!CheckText(text) || !Fits(0, StructPadding + BooleanBytes)) {
        return;
    }
    if (!FitsText(std::strlen(text))) {
        return;
    }
    DBusMessageIter arguments;
    dbus_message_iter_init_append(message_, &arguments);
    Appended(AppendOptionPair(arguments, flag, text));
}

void MessageWriter::BoolStringPairStruct(bool flag, const char* first, const char* second) {
    if (!CheckText(first) || !CheckText(second) || !Fits(0, 2 * StructPadding + BooleanBytes) ||
        !FitsText(std::strlen(first)) || !FitsText(std::strlen(second))) {
        return;
    }
    DBusMessageIter arguments;
    dbus_message_iter_init_append(message_, &arguments);
    Appended(AppendStruct(arguments, [flag, first, second](DBusMessageIter& pair) {
        dbus_bool_t boolean = flag ? TRUE : FALSE;
        return AppendBasic(pair, DBUS_TYPE_BOOLEAN, &boolean) &&
               AppendTextPair(pair, first, second);
    }));
}

// Each entry is (name, (false, "")): two structures, a boolean and the empty text beside the
// name's own.
void MessageWriter::NamesWithoutSize(const std::vector<std::string>& names, const char* argument) {
    if (!Usable()) {
        return;
    }
    for (const std::string& name : names) {
        if (!CheckText(name, argument)) {
            return;
        }
    }
    constexpr size_t EntryBytes = 2 * StructPadding + BooleanBytes + TextOverhead + TextPadding;
    if (!FitsTexts(names) || !Fits(0, names.size() * EntryBytes)) {
        return;
    }
    DBusMessageIter arguments;
    DBusMessageIter array;
    dbus_message_iter_init_append(message_, &arguments);
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "(s(bs))", &array)) {
        Appended(FALSE);
        return;
    }
    for (const std::string& name : names) {
        if (!AppendNameWithoutSize(array, name.c_str())) {
            dbus_message_iter_abandon_container(&arguments, &array);
            Appended(FALSE);
            return;
        }
    }
    Appended(dbus_message_iter_close_container(&arguments, &array));
}

}  // namespace DuravOd::Impl
