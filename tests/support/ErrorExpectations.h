// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/Error.h"
#include "common/ErrorCodes.h"

namespace TestSupport {

// The head of `error` was raised by the client module with `code` at `function`, `line`.
inline void ExpectHead(const Common::Error& error, uint32_t code, const char* function,
                       uint32_t line) {
    ASSERT_TRUE(error.Failed());
    const Common::ErrorInfo* head = error.Head();
    EXPECT_EQ(head->code, code) << error.Describe();
    EXPECT_STREQ(head->location.function, function);
    EXPECT_EQ(head->location.line, line);
    EXPECT_STREQ(head->location.file, "core/linex/poolbridge/impl/stratis");
    EXPECT_EQ(head->location.id, 0xD78EE5F61EF55724u + line);
}

}  // namespace TestSupport
