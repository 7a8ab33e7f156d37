#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace DuravOd::Impl {

// Appends a call's arguments. libdbus aborts the process when handed text that is not valid
// UTF-8, so every text is checked first; the first problem is kept, later appends are skipped,
// and the call frame turns the problem into an error instead of sending the message.
class MessageWriter {
  public:
    enum class Status { Ok, InvalidText, OutOfMemory };

    explicit MessageWriter(DBusMessage* message) noexcept;
    ~MessageWriter();
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // Texts are sent up to their first zero byte.
    void String(const char* text);
    void Strings(const char* first, const char* second);
    void StringArray(const std::vector<std::string>& strings);
    void ObjectPath(const std::string& path);
    void ObjectPathArray(const std::vector<std::string>& paths);
    void BoolUint16Struct(bool flag, uint16_t number);
    // The option pairs (bs) and (b(ss)).
    void BoolStringStruct(bool flag, const char* text);
    void BoolStringPairStruct(bool flag, const char* first, const char* second);
    // a(s(bs)): each name with the option pair (false, ""), "no size given".
    void NamesWithoutSize(const std::vector<std::string>& names);

    Status status() const noexcept { return status_; }
    // The libdbus error that describes invalid text; valid when status() is InvalidText.
    DBusError& textError() noexcept { return textError_; }

  private:
    bool Usable() const noexcept { return status_ == Status::Ok; }
    bool CheckText(const char* text);
    void Appended(dbus_bool_t ok) noexcept;
    void AppendArray(int elementType, const std::vector<std::string>& texts);

    DBusMessage* message_;
    Status status_ = Status::Ok;
    DBusError textError_;
};

// Appends `strings` as one array-of-strings argument. Returns false when libdbus ran out of
// memory. Every text must already be valid UTF-8.
bool AppendStringArray(DBusMessage* message, std::vector<std::string> const& strings);

}  // namespace DuravOd::Impl
