#pragma once

#include <ostream>

#include "Failure.h"
#include "OutputOptions.h"

namespace PoolbridgeCli {

// Tells people what failed: "poolbridge: <explanation>" on `err`, and with --verbose the whole
// error chain, one record a line. With --json the failure is one JSON document on `out`
// instead, so that a script reads a document whatever happened. Returns the exit status.
int ReportFailure(const Failure& failure, const OutputOptions& options, std::ostream& out,
                  std::ostream& err);

}  // namespace PoolbridgeCli
