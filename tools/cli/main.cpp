// poolbridge: a command-line client of the Stratis daemon, built on the library's public
// interface the way any host uses it.
#include <iostream>
#include <new>

#include "CommandLine.h"
#include "FailureReport.h"

namespace {

int RunCommand(const PoolbridgeCli::CommandLine& commandLine) {
    using PoolbridgeCli::Failure;
    using PoolbridgeCli::FailureKind;
    PoolbridgeCli::DaemonSession session;
    PoolbridgeCli::CommandContext context{session, std::cout, commandLine.Output().json};
    try {
        commandLine.Run(context);
        std::cout.flush();
        return 0;
    } catch (const Failure& failure) {
        return ReportFailure(failure, commandLine.Output(), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        return ReportFailure(Failure(FailureKind::OutOfMemory, "out of memory"),
                             commandLine.Output(), std::cout, std::cerr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    PoolbridgeCli::CommandLine commandLine;
    if (std::optional<int> status = commandLine.Parse(argc, argv)) {
        return *status;
    }
    return RunCommand(commandLine);
}
