// SPDX-License-Identifier: MIT
// poolbridge: a command-line client of the Stratis daemon, built on the library's public
// interface the way any host uses it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>

#include "CallTimeout.h"
#include "CommandLine.h"
#include "FailureReport.h"
#include "StandardStreams.h"

namespace {

int RunCommand(const PoolbridgeCli::CommandLine& commandLine, std::ostream& out) {
    using PoolbridgeCli::Failure;
    using PoolbridgeCli::FailureKind;
    std::optional<PoolbridgeCli::DaemonSession> session;
    try {
        session.emplace(PoolbridgeCli::CallTimeoutMs(commandLine.Timeout(),
                                                     std::getenv("STRATIS_DBUS_TIMEOUT")));
        bool json = commandLine.Output().json;
        PoolbridgeCli::CommandContext context{*session, out, json,
                                              !json && isatty(STDERR_FILENO) == 1};
        commandLine.Run(context);
        return 0;
    } catch (const Failure& failure) {
        std::optional<std::string> api;
        if (session && commandLine.Output().json) {
            api = session->KnownApi();
        }
        return ReportFailure(failure, commandLine.Output(), out, std::cerr, api);
    } catch (const std::bad_alloc&) {
        return ReportFailure(Failure(FailureKind::OutOfMemory, "out of memory"),
                             commandLine.Output(), out, std::cerr);
    }
}

// Output that did not reach its file is a failure, as in any Unix tool; a reader that went
// away (`poolbridge pool list | head -n 1`) is not worth a message.
int FinishOutput(const std::string& text, int status) {
    using PoolbridgeCli::OutputResult;
    OutputResult result = PoolbridgeCli::FinishStandardOutput(text);
    if (result.outcome == OutputResult::Outcome::Written) {
        return status;
    }
    if (result.outcome == OutputResult::Outcome::Failed) {
        std::cerr << "poolbridge: write error";
        if (result.error != 0) {
            std::cerr << ": " << std::strerror(result.error);
        }
        std::cerr << '\n';
    }
    return PoolbridgeCli::ToStatus(PoolbridgeCli::ExitCode::WriteError);
}

}  // namespace

int main(int argc, char** argv) {
    PoolbridgeCli::OpenMissingStandardStreams();
    PoolbridgeCli::CommandLine commandLine;
    std::ostringstream out;
    if (std::optional<int> status = commandLine.Parse(argc, argv, out)) {
        return FinishOutput(out.str(), *status);
    }
    int status = RunCommand(commandLine, out);
    return FinishOutput(out.str(), status);
}
