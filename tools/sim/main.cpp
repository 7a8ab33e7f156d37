// SPDX-License-Identifier: MIT
// poolbridge-sim: a stand-in for the Stratis daemon's D-Bus APIs 1.x, 2.x and 3.x, for tests,
// benchmarks and demonstrations of clients without real storage.
#include <fmt/format.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <random>

#include "ApiSurface.h"
#include "BusConnection.h"
#include "CallLog.h"
#include "CommandLine.h"
#include "Populate.h"
#include "Readiness.h"
#include "ReplyDelay.h"
#include "ServiceLoop.h"
#include "SimDbusService.h"
#include "SimModel.h"

namespace {

using namespace PoolbridgeSim;

std::int64_t UnixSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uint64_t RandomSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

int Serve(SimOptions& options) {
    SimModel model({std::move(options.devices), options.seed.value_or(RandomSeed()),
                    &UnixSecondsNow, options.api});
    const ApiSurface surface(options.api);
    if (options.populate) {
        Populate(model, *options.populate);
    }
    EventPtr event = NewServiceLoop();
    BusPtr bus = OpenBus(options.address);
    AttachBus(bus.get(), event.get());
    const CallLog log(options.verbose);
    ReplyDelay delay(bus.get(), event.get(), options.delay);
    SimDbusService service(bus.get(), model, surface, log, delay);
    service.Register();
    const char* busName = surface.Names().busName;
    const SlotPtr nameWatch = StopOnNameLoss(bus.get(), event.get(), busName);
    ClaimDaemonName(bus.get(), busName);
    AnnounceReady(options.readyFd);
    const int status = RunServiceLoop(event.get());
    if (status != 0) {
        // Only a lost bus connection ends the loop with a failure.
        fmt::print(stderr, "poolbridge-sim: lost the connection to the bus\n");
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine commandLine = ParseCommandLine(argc, argv);
    if (!commandLine.options) {
        return commandLine.exitStatus;
    }
    // A reader that goes away must not kill the simulator through a write to its pipe.
    signal(SIGPIPE, SIG_IGN);
    try {
        return Serve(*commandLine.options);
    } catch (const std::exception& error) {
        fmt::print(stderr, "poolbridge-sim: {}\n", error.what());
        return 1;
    }
}
