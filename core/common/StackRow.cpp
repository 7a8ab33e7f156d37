// SPDX-License-Identifier: MIT
#include "common/StackRow.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace Common {
namespace {

// Positions of the last "(", the last "+" and the last ")" after either of them.
struct SymbolDelimiters {
    char* open = nullptr;
    char* plus = nullptr;
    char* close = nullptr;
};

SymbolDelimiters FindSymbolDelimiters(char* line) {
    SymbolDelimiters found;
    for (char* cursor = line; *cursor != '\0'; ++cursor) {
        if (*cursor == '(') {
            found.open = cursor;
        } else if (*cursor == '+') {
            found.plus = cursor;
        } else if (*cursor == ')' && (found.open != nullptr || found.plus != nullptr)) {
            found.close = cursor;
        }
    }
    return found;
}

void FormatSymbolRow(const char* line, const SymbolDelimiters& at, char* row, size_t rowSize) {
    *at.open = '\0';
    *at.close = '\0';
    if (at.plus != nullptr) {
        *at.plus = '\0';
    }
    const char* module = line;
    const char* symbol = at.open + 1;
    const char* rest = at.close + 1;

    int status = -1;
    char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    const char* function = (status == 0 && demangled != nullptr) ? demangled : symbol;
    if (at.plus != nullptr) {
        std::snprintf(row, rowSize, "%-30s ( %-40s  + %-6s) %s", module, function, at.plus + 1,
                      rest);
    } else {
        std::snprintf(row, rowSize, "%-30s ( %-40s    %-6s) %s", module, function, "", rest);
    }
    std::free(demangled);
}

}  // namespace

void FormatStackRow(char* line, char* row, size_t rowSize) {
    const SymbolDelimiters at = FindSymbolDelimiters(line);
    if (at.open == nullptr || at.close == nullptr || at.open >= at.close) {
        std::snprintf(row, rowSize, "%-40s", line);
        return;
    }
    FormatSymbolRow(line, at, row, rowSize);
}

}  // namespace Common
