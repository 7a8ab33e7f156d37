// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "support/BusTest.h"
#include "support/ChildProcess.h"

namespace CliTest {

using TestSupport::EnvironmentChanges;
using TestSupport::ProcessResult;
using TestSupport::RunProcess;

// The client against a fresh simulator on the private bus: each test starts the simulator,
// with devices /dev/sim/disk2 of 2 GiB and /dev/sim/tiny of 512 MiB (every other path is
// 1 GiB), and stops it again.
class ClientTest : public TestSupport::BusTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the client with `args`; `changes` adjust its environment.
    ProcessResult Client(const std::vector<std::string>& args,
                         const EnvironmentChanges& changes = {});
    // Runs `script` with /bin/sh, the client's path as $0 and `args` as "$@", in the client's
    // environment: `exec "$0" "$@" >/dev/full` runs the client with its output on a full disk.
    ProcessResult ClientInShell(const std::string& script, const std::vector<std::string>& args);
    // Runs the client with --json added, expects success and nothing on standard error, and
    // parses what it printed.
    nlohmann::ordered_json ClientJson(std::vector<std::string> args);

    // A pool "tank" of /dev/sim/disk1 and /dev/sim/disk2, cache /dev/sim/ssd1, and the
    // filesystems "home" and "backup".
    void CreateTank();

    void StartSimulator(const std::vector<std::string>& extraArgs = {});
    void StopSimulator();

  private:
    std::unique_ptr<TestSupport::ChildProcess> simulator_;
};

}  // namespace CliTest
