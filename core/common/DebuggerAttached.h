// SPDX-License-Identifier: MIT
#pragma once

namespace Common {

// Whether a tracer (a debugger) is attached to this process, from "TracerPid:" in
// /proc/self/status. No when the file cannot be read.
bool IsDebuggerAttached();

}  // namespace Common
