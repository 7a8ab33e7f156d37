// SPDX-License-Identifier: MIT
#include "common/SafeAssertStackText.h"

#include <cstdlib>
#include <cstring>

#include "common/SafeAssertLog.h"
#include "common/SafeAssertSettings.h"

namespace Common {
namespace {

constexpr unsigned FramesOfWalkerAndHandler = 2;

// Leaves `buffer` as it was when memory runs out.
bool GrowStackText(StackTextBuffer& buffer, size_t used, size_t needed) {
    const size_t capacity = (needed + StackTextBuffer::InlineSize - 1) /
                            StackTextBuffer::InlineSize * StackTextBuffer::InlineSize;
    char* grown = nullptr;
    if (buffer.text == buffer.inlineText) {
        grown = static_cast<char*>(std::malloc(capacity));
        if (grown != nullptr) {
            std::memcpy(grown, buffer.inlineText, used + 1);
        }
    } else {
        grown = static_cast<char*>(std::realloc(buffer.text, capacity));
    }
    if (grown == nullptr) {
        return false;
    }
    buffer.text = grown;
    buffer.capacity = capacity;
    return true;
}

bool CollectStackText(StackTextBuffer& buffer, const char* line) {
    const size_t used = std::strlen(buffer.text);
    const size_t length = std::strlen(line);
    const size_t needed = used + length + 2;
    if (needed > buffer.capacity && !GrowStackText(buffer, used, needed)) {
        return false;
    }
    char* end = buffer.text + used;
    if (used > 0) {
        *end++ = '\n';
    }
    std::memcpy(end, line, length + 1);
    return true;
}

}  // namespace

StackTextBuffer::~StackTextBuffer() {
    if (text != inlineText) {
        std::free(text);
    }
}

bool OnStackLine(unsigned index, const char* line, void* context) {
    if (index < FramesOfWalkerAndHandler || line == nullptr || context == nullptr) {
        return true;
    }
    StackTextBuffer& buffer = *static_cast<StackTextBuffer*>(context);
    const int64_t flags = SafeAssertFlags;
    if ((flags & SafeAssertLog) != 0) {
        WriteSafeAssertLog(buffer.logFile, line);
    }
    if ((flags & SafeAssertEvent) != 0 && SafeAssertEventSink != nullptr) {
        return CollectStackText(buffer, line);
    }
    return true;
}

}  // namespace Common
