// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DuravOd::Impl {

// The most a call may send: the reference bus's limit for one message on the system bus.
inline constexpr size_t MaxBusMessageBytes = size_t{32} * 1024 * 1024;

// Appends a call's arguments. libdbus aborts the process when handed text that is not valid
// UTF-8, and sends a text only up to its first zero byte, so every text is checked first; the
// first problem is kept, later appends are skipped, and the call frame turns the problem into
// an error instead of sending the message. Arguments that could never fit in one bus message
// are not appended at all.
class MessageWriter {
  public:
    enum class Status { Ok, InvalidText, OutOfMemory, TooLarge };
    static constexpr const char DefaultArgument[] = "A text";

    explicit MessageWriter(DBusMessage* message) noexcept;
    ~MessageWriter();
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // `argument` names the text in the error for a text with a zero byte, e.g. "The pool name".
    void String(const std::string& text, const char* argument = DefaultArgument);
    void Strings(const char* first, const char* second);
    void StringArray(const std::vector<std::string>& strings,
                     const char* argument = DefaultArgument);
    void ObjectPath(const std::string& path);
    void ObjectPathArray(const std::vector<std::string>& paths);
    void BoolUint16Struct(bool flag, uint16_t number);
    // The option pairs (bs) and (b(ss)).
    void BoolStringStruct(bool flag, const char* text);
    void BoolStringPairStruct(bool flag, const char* first, const char* second);
    // a(s(bs)): each name with the option pair (false, ""), "no size given".
    void NamesWithoutSize(const std::vector<std::string>& names,
                          const char* argument = DefaultArgument);

    [[nodiscard]] Status CurrentStatus() const noexcept { return status_; }
    // No more than the body of the message takes once marshalled, in bytes.
    [[nodiscard]] size_t BodyBytesBound() const noexcept { return bodyBound_; }
    // The libdbus error that describes invalid text; valid when CurrentStatus() is InvalidText.
    DBusError& TextError() noexcept { return textError_; }

  private:
    [[nodiscard]] bool Usable() const noexcept { return status_ == Status::Ok; }
    bool CheckText(const char* text);
    bool CheckText(const std::string& text, const char* argument);
    bool Fits(size_t floorBytes, size_t boundBytes) noexcept;
    bool FitsText(size_t length) noexcept;
    bool FitsTexts(const std::vector<std::string>& texts) noexcept;
    void Appended(dbus_bool_t ok) noexcept;
    void AppendArray(int elementType, const std::vector<std::string>& texts, const char* argument);

    DBusMessage* message_;
    Status status_ = Status::Ok;
    DBusError textError_;
    size_t bodyBound_ = 0;
};

}  // namespace DuravOd::Impl
