// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

namespace Common {

// Writes `text` and a newline to the configured log sink (`file` for the log-file sink).
void WriteSafeAssertLog(FILE* file, const char* text);

}  // namespace Common
