// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdio>

namespace Common {

// The context a stack dump hands to `OnStackLine`: where log rows go, and the rows collected
// for the event hook, joined by newlines. Collected text starts in the inline storage and
// moves to the heap once it outgrows it; the heap copy is freed with the buffer.
struct StackTextBuffer {
    static constexpr size_t InlineSize = 1024;

    explicit StackTextBuffer(FILE*& file) noexcept : logFile(file) {}
    ~StackTextBuffer();
    StackTextBuffer(const StackTextBuffer&) = delete;
    StackTextBuffer& operator=(const StackTextBuffer&) = delete;

    FILE*& logFile;
    char* text = inlineText;
    size_t capacity = InlineSize;
    char inlineText[InlineSize] = {};
};

// Line callback of the safe-assert stack dump. Skips the walker's and the handler's frames,
// logs the row and collects it for the event hook as the current settings ask. Returns false,
// ending the dump, only when the collected text cannot grow.
bool OnStackLine(unsigned index, const char* line, void* context);

}  // namespace Common
