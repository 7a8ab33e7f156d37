// SPDX-License-Identifier: MIT
#include "FailureReport.h"

#include <sstream>
#include <string>

#include "JsonSchema.h"
#include "TerminalText.h"

namespace PoolbridgeCli {
namespace {

void PrintChain(const Common::Error& chain, std::ostream& err) {
    err << "error chain, head first:\n";
    std::istringstream lines(chain.Describe());
    for (std::string line; std::getline(lines, line);) {
        err << "  " << TerminalSafe(line) << '\n';
    }
}

}  // namespace

int ReportFailure(const Failure& failure, const OutputOptions& options, std::ostream& out,
                  std::ostream& err, const std::optional<std::string>& api) {
    if (options.json) {
        nlohmann::ordered_json document = FailureDocument(failure);
        if (api) {
            document["api"] = *api;
        }
        out << DumpJson(document) << '\n';
    } else {
        err << "poolbridge: " << TerminalSafe(failure.what()) << '\n';
        if (options.verbose && failure.chain) {
            PrintChain(*failure.chain, err);
        }
    }
    return ToStatus(ExitCodeOf(failure.kind));
}

}  // namespace PoolbridgeCli
