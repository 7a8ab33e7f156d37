// SPDX-License-Identifier: MIT
#include "common/ErrorRecords.h"

#include <cstring>
#include <limits>
#include <new>

namespace Common {
namespace {

bool SameName(const char* a, const char* b) noexcept {
    return a != nullptr && std::strcmp(a, b) == 0;
}

ErrorInfo* AllocateRecord(uint32_t size) noexcept {
    return static_cast<ErrorInfo*>(static_cast<void*>(new (std::nothrow) unsigned char[size]));
}

void DestroyRecord(ErrorInfo* record) {
    delete[] reinterpret_cast<unsigned char*>(record);
}

ErrorInfo* CloneRecord(const ErrorInfo* record) {
    ErrorInfo* copy = AllocateRecord(record->size);
    if (copy == nullptr) {
        return nullptr;
    }
    // Other owners may change the count while the record is copied, and the copy gets a count
    // of its own anyway: every byte after the count is copied, the count is not read.
    constexpr size_t CountSize = sizeof(record->refcount);
    std::memcpy(reinterpret_cast<unsigned char*>(copy) + CountSize,
                reinterpret_cast<const unsigned char*>(record) + CountSize,
                record->size - CountSize);
    copy->refcount = 1;
    copy->cause = nullptr;
    return copy;
}

void DescribeRecord(std::u16string& text, const ErrorInfo* /*record*/) {
    text.clear();
}

// A value word below the record's size is an offset into the record, anything else an address.
const char* ResolveTextRef(const ErrorInfo* record, uint64_t ref) noexcept {
    if (ref == 0) {
        return nullptr;
    }
    if (ref < record->size) {
        return reinterpret_cast<const char*>(record) + ref;
    }
    // The record format stores a text's address in a 64-bit value word.
    const auto address = static_cast<uintptr_t>(ref);
    return reinterpret_cast<const char*>(address);  // NOLINT(performance-no-int-to-ptr)
}

uint64_t NoIntField(const ErrorInfo* /*record*/, const char* /*name*/) {
    return 0;
}
const void* NoOtherField(const ErrorInfo* /*record*/, const char* /*name*/) {
    return nullptr;
}

const char* BasicTextField(const ErrorInfo* /*record*/, const char* name) {
    return SameName(name, "$module") ? ModuleIdentity : nullptr;
}

const char* DBusErrorTextField(const ErrorInfo* record, const char* name) {
    if (SameName(name, "Name")) {
        return ResolveTextRef(record, ValueWords(record)[0]);
    }
    if (SameName(name, "Message")) {
        return ResolveTextRef(record, ValueWords(record)[1]);
    }
    return BasicTextField(record, name);
}

uint64_t RetCodeIntField(const ErrorInfo* record, const char* name) {
    return SameName(name, "RetCode") ? ValueWords(record)[0] : 0;
}

const char* RetCodeTextField(const ErrorInfo* record, const char* name) {
    if (SameName(name, "Message")) {
        return ResolveTextRef(record, ValueWords(record)[1]);
    }
    return BasicTextField(record, name);
}

const char* BasicFieldNames() {
    return "$module";
}
const char* DBusErrorFieldNames() {
    return "Name,Message,$module";
}
const char* RetCodeFieldNames() {
    return "RetCode,Message,$module";
}

// A record's size is 32-bit: texts too long for it are refused like a failed allocation
// instead of wrapping the size and overrunning a short block.
ErrorInfo* StartRecord(uint64_t size, uint32_t code, const ErrorInfoKind& kind,
                       const ErrorLocation& location) noexcept {
    if (size > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    ErrorInfo* record = AllocateRecord(static_cast<uint32_t>(size));
    if (record != nullptr) {
        record->refcount = 0;
        record->code = code;
        record->cause = nullptr;
        record->kind = &kind;
        record->location = location;
        record->size = static_cast<uint32_t>(size);
    }
    return record;
}

// Copies `text` with its zero byte to `offset` and returns the offset for a value word.
uint64_t PlaceText(ErrorInfo* record, uint32_t offset, std::string_view text) noexcept {
    char* target = reinterpret_cast<char*>(record) + offset;
    std::memcpy(target, text.data(), text.size());
    target[text.size()] = '\0';
    return offset;
}

Error Adopt(ErrorInfo* record) noexcept {
    return Error(record != nullptr ? record : &OutOfMemoryInfo);
}

}  // namespace

const ErrorInfoKind BasicKind = {DestroyRecord,  CloneRecord,  DescribeRecord, NoIntField,
                                 BasicTextField, NoOtherField, BasicFieldNames};
const ErrorInfoKind DBusErrorKind = {DestroyRecord,      CloneRecord,        DescribeRecord,
                                     NoIntField,         DBusErrorTextField, NoOtherField,
                                     DBusErrorFieldNames};
const ErrorInfoKind RetCodeKind = {DestroyRecord,    CloneRecord,      DescribeRecord,
                                   RetCodeIntField,  RetCodeTextField, NoOtherField,
                                   RetCodeFieldNames};

ErrorInfo OutOfMemoryInfo = {
    1, OutOfMemory, nullptr, &BasicKind, {0, nullptr, nullptr, 0}, sizeof(ErrorInfo)};

const Error SuccessError;

Error MakeError(uint32_t code, ErrorLocation location) noexcept {
    if (code == 0) {
        return Error();
    }
    return Adopt(StartRecord(sizeof(ErrorInfo), code, BasicKind, location));
}

Error MakeDBusErrorRecord(const ErrorLocation& location, const char* name,
                          const char* message) noexcept {
    std::string_view nameText = name != nullptr ? name : "";
    std::string_view messageText = message != nullptr ? message : "";
    uint64_t size = uint64_t{FieldRecordHeaderSize} + nameText.size() + 1 + messageText.size() + 1;
    ErrorInfo* record = StartRecord(size, DBusFailure, DBusErrorKind, location);
    if (record != nullptr) {
        uint32_t nameOffset = FieldRecordHeaderSize;
        uint32_t messageOffset = nameOffset + static_cast<uint32_t>(nameText.size()) + 1;
        ValueWords(record)[0] = PlaceText(record, nameOffset, nameText);
        ValueWords(record)[1] = PlaceText(record, messageOffset, messageText);
    }
    return Adopt(record);
}

Error MakeRetCodeRecord(const ErrorLocation& location, uint16_t returnCode,
                        std::string_view message) noexcept {
    uint64_t size = uint64_t{FieldRecordHeaderSize} + message.size() + 1;
    ErrorInfo* record = StartRecord(size, StratisReturnCode, RetCodeKind, location);
    if (record != nullptr) {
        ValueWords(record)[0] = returnCode;
        ValueWords(record)[1] = PlaceText(record, FieldRecordHeaderSize, message);
    }
    return Adopt(record);
}

void SetCause(Error& error, const Error& cause) noexcept {
    ErrorInfo* causeHead = cause.head_;
    AddRef(causeHead);
    ErrorInfo* head = error.head_;
    if (head == nullptr) {
        error.head_ = causeHead;
        return;
    }
    if (__atomic_load_n(&head->refcount, __ATOMIC_RELAXED) == 1) {
        ReleaseChain(head->cause);
        head->cause = causeHead;
        return;
    }
    ErrorInfo* copy = head->kind->Clone(head);
    if (copy == nullptr) {
        ReleaseChain(causeHead);
        return;
    }
    copy->cause = causeHead;
    ReleaseChain(head);
    error.head_ = copy;
}

}  // namespace Common
