#pragma once

#include <string>

#include "Failure.h"
#include "common/Error.h"

namespace PoolbridgeCli {

// Turns a failed library call into a Failure explained for people. `action` says what the
// client was doing ("cannot create pool \"p1\""); the explanation of the cause follows it.
Failure ExplainError(const Common::Error& error, const std::string& action);

// Throws the explained Failure when `error` failed.
void ThrowIfFailed(const Common::Error& error, const std::string& action);

// The daemon's name for one of its return codes ("ALREADY_EXISTS"), or "UNKNOWN".
const char* ReturnCodeName(unsigned returnCode);

}  // namespace PoolbridgeCli
