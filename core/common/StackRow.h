// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace Common {

// Turns one line of `backtrace_symbols` ("module(symbol+offset) [address]") into a table row:
// module, demangled function name, offset and address in fixed-width columns. Lines without
// the parenthesised part are only padded. `line` is cut in place; the row is truncated to
// fit `rowSize` (which must be at least 1).
void FormatStackRow(char* line, char* row, size_t rowSize);

}  // namespace Common
