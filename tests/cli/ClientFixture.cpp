// SPDX-License-Identifier: MIT
#include "ClientFixture.h"

namespace CliTest {
namespace {

constexpr auto ReadyTimeout = std::chrono::seconds(20);

}  // namespace

void ClientTest::SetUp() {
    TestSupport::BusTest::SetUp();
    StartSimulator();
}

void ClientTest::TearDown() {
    StopSimulator();
}

void ClientTest::StartSimulator(const std::vector<std::string>& extraArgs) {
    StopSimulator();
    std::vector<std::string> argv = {
        POOLBRIDGE_SIM_PROGRAM, "--address", Bus().Address(),       "--device",
        "/dev/sim/disk2=2GiB",  "--device",  "/dev/sim/tiny=512MiB"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    simulator_ = std::make_unique<TestSupport::ChildProcess>(TestSupport::Launch{.argv = argv});
    ASSERT_TRUE(simulator_->WaitForLine(TestSupport::Stream::Out, "ready", ReadyTimeout))
        << "the simulator did not start";
}

void ClientTest::StopSimulator() {
    simulator_.reset();
}

ProcessResult ClientTest::Client(const std::vector<std::string>& args,
                                 const EnvironmentChanges& changes) {
    std::vector<std::string> argv = {POOLBRIDGE_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    EnvironmentChanges environment = {{"DBUS_SYSTEM_BUS_ADDRESS", Bus().Address()}};
    for (const auto& [name, value] : changes) {
        environment[name] = value;
    }
    return RunProcess(argv, environment);
}

ProcessResult ClientTest::ClientInShell(const std::string& script,
                                        const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", script, POOLBRIDGE_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {{"DBUS_SYSTEM_BUS_ADDRESS", Bus().Address()}});
}

nlohmann::ordered_json ClientTest::ClientJson(std::vector<std::string> args) {
    args.push_back("--json");
    ProcessResult result = Client(args);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    return nlohmann::ordered_json::parse(result.out);
}

void ClientTest::CreateTank() {
    const std::vector<std::vector<std::string>> steps = {
        {"pool", "create", "tank", "/dev/sim/disk1", "/dev/sim/disk2"},
        {"pool", "add-cache", "tank", "/dev/sim/ssd1"},
        {"filesystem", "create", "tank", "home"},
        {"filesystem", "create", "tank", "backup"},
    };
    for (const auto& step : steps) {
        ProcessResult result = Client(step);
        ASSERT_EQ(result.status, 0) << result.err;
    }
}

}  // namespace CliTest
