// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace PoolbridgeCli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the client
// opens later (the bus connection's socket) takes its place and receives what is printed.
void OpenMissingStandardStreams();

// How writing the output ended: written, the reader went away (a broken pipe), or another
// failure with its errno (0 when the stream failed without saying why).
struct OutputResult {
    enum class Outcome { Written, BrokenPipe, Failed };
    Outcome outcome = Outcome::Written;
    int error = 0;
};

// Writes `text` to standard output and flushes it, with whatever else went there before
// (the argument parser's help), and tells whether all of it reached the file.
OutputResult FinishStandardOutput(std::string_view text);

}  // namespace PoolbridgeCli
