// SPDX-License-Identifier: MIT
#include "poolbridge/impl/NewerReplyReaders.h"

#include <cstdint>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {
namespace {

constexpr uint16_t NameInUseReturnCode = 2;
constexpr uint64_t SectorBytes = 512;

Common::Error UnreadableByteSize() noexcept {
    return Common::MakeError(Common::UnexpectedReply, ClientLocation(ByteSizeUnreadableSite));
}

}  // namespace

bool EnterStruct(DBusMessageIter& iterator) noexcept {
    return dbus_message_iter_get_arg_type(&iterator) == DBUS_TYPE_STRUCT &&
           EnterFirstMember(iterator);
}

bool EnterArrayOf(DBusMessageIter& iterator, int elementType) noexcept {
    return dbus_message_iter_get_arg_type(&iterator) == DBUS_TYPE_ARRAY &&
           dbus_message_iter_get_element_type(&iterator) == elementType &&
           EnterFirstMember(iterator);
}

Common::Error OpenChangedResult(DBusMessageIter result, bool& changed, DBusMessageIter& rest) {
    if (!EnterStruct(result)) {
        return UnexpectedValueError();
    }
    dbus_bool_t flag = FALSE;
    if (Common::Error read = ExtractFromDBusValue<DBUS_TYPE_BOOLEAN>(flag, result); read.Failed()) {
        return read;
    }
    dbus_message_iter_next(&result);
    changed = flag;
    rest = result;
    return Common::SuccessError;
}

Common::Error CheckChangedResult(DBusMessageIter reply, const CallSite& call, bool& changed,
                                 DBusMessageIter& rest) {
    if (Common::Error result =
            CheckResultAfterFirstValue(reply, CallLocation(call, &CallSite::refusedLine));
        result.Failed()) {
        return result;
    }
    if (Common::Error read = OpenChangedResult(reply, changed, rest); read.Failed()) {
        return RequestFailed(CallLocation(call, &CallSite::pathUnreadLine), read);
    }
    return Common::SuccessError;
}

Common::Error ExtractOptionPair(bool& present, const char*& text, DBusMessageIter iterator) {
    if (!EnterStruct(iterator)) {
        return UnexpectedValueError();
    }
    dbus_bool_t flag = FALSE;
    const char* value = nullptr;
    if (Common::Error read = ExtractFromDBusValue<DBUS_TYPE_BOOLEAN>(flag, iterator);
        read.Failed()) {
        return read;
    }
    dbus_message_iter_next(&iterator);
    if (Common::Error read = ExtractFromDBusValue<DBUS_TYPE_STRING>(value, iterator);
        read.Failed()) {
        return read;
    }
    present = flag;
    text = value;
    return Common::SuccessError;
}

Common::Error ExtractOptionalText(std::string& value, DBusMessageIter iterator) {
    bool present = false;
    const char* text = nullptr;
    if (Common::Error read = ExtractOptionPair(present, text, iterator); read.Failed()) {
        return read;
    }
    value = present ? text : "";
    return Common::SuccessError;
}

Common::Error ExtractOptionalSectors(std::string& sectors, DBusMessageIter iterator) {
    bool present = false;
    const char* bytes = nullptr;
    if (Common::Error read = ExtractOptionPair(present, bytes, iterator); read.Failed()) {
        return read;
    }
    if (!present) {
        sectors.clear();
        return Common::SuccessError;
    }
    return SectorsFromBytes(bytes, sectors);
}

Common::Error SectorsFromBytes(const char* bytes, std::string& sectors) {
    if (*bytes == '\0') {
        return UnreadableByteSize();
    }
    uint64_t count = 0;
    for (const char* digit = bytes; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return UnreadableByteSize();
        }
        const auto value = static_cast<uint64_t>(*digit - '0');
        if (count > (UINT64_MAX - value) / 10) {
            return UnreadableByteSize();
        }
        count = count * 10 + value;
    }
    if (count % SectorBytes != 0) {
        return UnreadableByteSize();
    }
    sectors = std::to_string(count / SectorBytes);
    return Common::SuccessError;
}

Common::Error NameInUse(const CallSite& call, const char* name) {
    Common::Error cause =
        Common::MakeRetCodeRecord(ClientLocation(NameInUseRecordSite), NameInUseReturnCode, name);
    return RequestFailed(CallLocation(call, &CallSite::nameInUseLine), cause);
}

Common::Error ReadCreatedPath(DBusMessageIter& reply, const CallSite& call, const char* name,
                              CreatedShape shape, std::string& path) {
    bool changed = false;
    DBusMessageIter created;
    if (Common::Error result = CheckChangedResult(reply, call, changed, created); result.Failed()) {
        return result;
    }
    if (!changed) {
        return NameInUse(call, name);
    }
    const bool entered = shape == CreatedShape::One
                             ? EnterStruct(created)
                             : EnterArrayOf(created, DBUS_TYPE_STRUCT) && EnterStruct(created);
    const char* text = nullptr;
    Common::Error read = entered ? ExtractFromDBusValue<DBUS_TYPE_OBJECT_PATH>(text, created)
                                 : UnexpectedValueError();
    if (read.Failed()) {
        return RequestFailed(CallLocation(call, &CallSite::pathUnreadLine), read);
    }
    path = text;
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
