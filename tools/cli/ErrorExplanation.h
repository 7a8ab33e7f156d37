// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "Failure.h"
#include "common/Error.h"

namespace PoolbridgeCli {

// A text the client handed to the library, with the command-line argument it came from
// ("NAME", "DEVICE"), so that a text the library refuses to send can be named.
struct SentText {
    std::string argument;
    std::string text;
};

// Which library call failed: StratisClient::Create, which connects to the system bus, or an
// operation on the client it made.
enum class Stage { Connecting, Calling };

// Turns a failed library call into a Failure explained for people. `action` says what the
// client was doing ("cannot create pool \"p1\""); the explanation of the cause follows it.
Failure ExplainError(const Common::Error& error, const std::string& action,
                     const std::vector<SentText>& sent = {}, Stage stage = Stage::Calling);

// Throws the explained Failure when `error` failed.
void ThrowIfFailed(const Common::Error& error, const std::string& action,
                   const std::vector<SentText>& sent = {}, Stage stage = Stage::Calling);

// The daemon's name for one of its return codes ("ALREADY_EXISTS"), or "UNKNOWN".
const char* ReturnCodeName(unsigned returnCode);

}  // namespace PoolbridgeCli
