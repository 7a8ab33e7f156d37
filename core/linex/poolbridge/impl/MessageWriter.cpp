#include "poolbridge/impl/MessageWriter.h"

namespace DuravOd::Impl {
namespace {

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

}  // namespace

bool AppendStringArray(DBusMessage* message, std::vector<std::string> const& strings) {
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

void MessageWriter::Appended(dbus_bool_t ok) noexcept {
    if (!ok && status_ == Status::Ok) {
        status_ = Status::OutOfMemory;
    }
}

void MessageWriter::String(const char* text) {
    if (CheckText(text)) {
        Appended(dbus_message_append_args(message_, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID));
    }
}

void MessageWriter::Strings(const char* first, const char* second) {
    if (CheckText(first) && CheckText(second)) {
        Appended(dbus_message_append_args(message_, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING,
                                          &second, DBUS_TYPE_INVALID));
    }
}

void MessageWriter::AppendArray(int elementType, const std::vector<std::string>& texts) {
    if (!Usable()) {
        return;
    }
    for (const std::string& text : texts) {
        if (!CheckText(text.c_str())) {
            return;
        }
    }
    Appended(AppendTextArray(message_, elementType, texts));
}

void MessageWriter::StringArray(const std::vector<std::string>& strings) {
    AppendArray(DBUS_TYPE_STRING, strings);
}

// Object paths reach the writer only after ValidateObjectPath accepted them.
void MessageWriter::ObjectPath(const std::string& path) {
    if (Usable()) {
        const char* text = path.c_str();
        Appended(
            dbus_message_append_args(message_, DBUS_TYPE_OBJECT_PATH, &text, DBUS_TYPE_INVALID));
    }
}

void MessageWriter::ObjectPathArray(const std::vector<std::string>& paths) {
    if (Usable()) {
        Appended(AppendTextArray(message_, DBUS_TYPE_OBJECT_PATH, paths));
    }
}

void MessageWriter::BoolUint16Struct(bool flag, uint16_t number) {
    if (!Usable()) {
        return;
    }
    DBusMessageIter arguments;
    DBusMessageIter structure;
    dbus_bool_t boolean = flag ? TRUE : FALSE;
    dbus_message_iter_init_append(message_, &arguments);
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_STRUCT, nullptr, &structure)) {
        Appended(FALSE);
        return;
    }
    bool ok = dbus_message_iter_append_basic(&structure, DBUS_TYPE_BOOLEAN, &boolean) &&
              dbus_message_iter_append_basic(&structure, DBUS_TYPE_UINT16, &number);
    if (!ok) {
        dbus_message_iter_abandon_container(&arguments, &structure);
        Appended(FALSE);
        return;
    }
    Appended(dbus_message_iter_close_container(&arguments, &structure));
}

}  // namespace DuravOd::Impl
