// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "Failure.h"
#include "OutputOptions.h"

namespace PoolbridgeCli {

// Tells people what failed: "poolbridge: <explanation>" on `err`, and with --verbose the whole
// error chain, one record a line. With --json the failure is one JSON document on `out`
// instead, so that a script reads a document whatever happened, ending with "api" when a daemon
// answered. Returns the exit status.
int ReportFailure(const Failure& failure, const OutputOptions& options, std::ostream& out,
                  std::ostream& err, const std::optional<std::string>& api = std::nullopt);

}  // namespace PoolbridgeCli
