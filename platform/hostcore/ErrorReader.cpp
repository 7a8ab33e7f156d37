// SPDX-License-Identifier: MIT
#include "hostcore/ErrorReader.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "common/ErrorCodes.h"

namespace Common {

const char* ErrorCodeName(uint32_t code) noexcept {
    switch (code) {
        case DBusFailure:
            return "DBusFailure";
        case UnexpectedReply:
            return "UnexpectedReply";
        case StratisReturnCode:
            return "StratisReturnCode";
        case StratisRequestFailed:
            return "StratisRequestFailed";
        case OutOfMemory:
            return "OutOfMemory";
        default:
            return nullptr;
    }
}

uint64_t ErrorIntField(const ErrorInfo* record, const char* name) noexcept {
    return record != nullptr ? record->kind->GetIntField(record, name) : 0;
}

const char* ErrorTextField(const ErrorInfo* record, const char* name) noexcept {
    return record != nullptr ? record->kind->GetTextField(record, name) : nullptr;
}

const char* ErrorFieldNames(const ErrorInfo* record) noexcept {
    return record != nullptr ? record->kind->FieldNames() : "";
}

namespace {

void AppendField(std::string& line, const ErrorInfo* record, const std::string& name) {
    line += ' ';
    line += name;
    line += '=';
    if (const char* text = ErrorTextField(record, name.c_str())) {
        line += '"';
        line += text;
        line += '"';
    } else {
        line += std::to_string(ErrorIntField(record, name.c_str()));
    }
}

}  // namespace

std::string DescribeRecord(const ErrorInfo* record) {
    if (record == nullptr) {
        return "success";
    }
    char head[128];
    const char* name = ErrorCodeName(record->code);
    std::snprintf(head, sizeof head, "%s (0x%" PRIX32 ") at %s:%" PRIu32, name ? name : "Error",
                  record->code, record->location.function ? record->location.function : "?",
                  record->location.line);
    std::string line = head;
    std::string_view names = ErrorFieldNames(record);
    while (!names.empty()) {
        size_t comma = names.find(',');
        std::string field(names.substr(0, comma));
        if (field != "$module") {
            AppendField(line, record, field);
        }
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return line;
}

const ErrorInfo* FindInChain(const Error& error, uint32_t code) noexcept {
    for (const ErrorInfo* record = error.Head(); record != nullptr; record = record->cause) {
        if (record->code == code) {
            return record;
        }
    }
    return nullptr;
}

std::string Error::Describe() const {
    if (!Failed()) {
        return "success";
    }
    std::string text;
    for (const ErrorInfo* record = Head(); record != nullptr; record = record->cause) {
        if (!text.empty()) {
            text += '\n';
        }
        text += DescribeRecord(record);
    }
    return text;
}

}  // namespace Common
