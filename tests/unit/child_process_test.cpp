// SPDX-License-Identifier: MIT
// The test launcher: outputs, environment, readiness and stopping, with /bin/sh as the child.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::ChildProcess;
using TestSupport::Launch;
using TestSupport::Output;
using TestSupport::Stream;
using Clock = std::chrono::steady_clock;

Launch Shell(const std::string& script) {
    return Launch{.argv = {"/bin/sh", "-c", script}};
}

TEST(ChildProcess, RunCollectsBothOutputsTheStatusAndTheEnvironmentChanges) {
    setenv("POOLBRIDGE_LAUNCHER_REMOVED", "inherited", 1);
    TestSupport::ProcessResult result = TestSupport::RunProcess(
        {"/bin/sh", "-c",
         "echo \"out $POOLBRIDGE_LAUNCHER_SET\"; echo \"err ${POOLBRIDGE_LAUNCHER_REMOVED-gone}\" "
         ">&2; read line; echo \"in '$line'\"; exit 3"},
        {{"POOLBRIDGE_LAUNCHER_SET", "set"}, {"POOLBRIDGE_LAUNCHER_REMOVED", std::nullopt}});
    unsetenv("POOLBRIDGE_LAUNCHER_REMOVED");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "out set\nin ''\n");
    EXPECT_EQ(result.err, "err gone\n");
}

TEST(ChildProcess, RunKillsAChildThatOutlivesItsTimeout) {
    const Clock::time_point start = Clock::now();
    TestSupport::ProcessResult result =
        TestSupport::RunProcess({"/bin/sh", "-c", "echo started; exec sleep 30"}, {}, 1s);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.out, "started\n");
}

TEST(ChildProcess, WaitsForAWholeLineOnTheNotifyDescriptor) {
    Launch launch = Shell(
        "printf 'unix:path=/x,guid=1\\nrea' >&3; sleep 0.1; echo dy >&3; "
        "exec sleep 30");
    launch.notifyDescriptor = 3;
    ChildProcess child(launch);
    EXPECT_TRUE(child.WaitForLine(
        Stream::Notify, [](std::string_view line) { return line.starts_with("unix:path=/x"); },
        10s));
    EXPECT_TRUE(child.WaitForLine(Stream::Notify, "ready", 10s));
    EXPECT_EQ(child.Captured(Stream::Notify), "unix:path=/x,guid=1\nready\n");
}

TEST(ChildProcess, ALineThatNeverComesEndsTheWaitWhenTheChildExitsOrTheTimeoutPasses) {
    ChildProcess exits(Shell("echo almost; echo readyish"));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(exits.WaitForLine(Stream::Out, "ready", 20s));
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(exits.Stop(), 0);

    ChildProcess silent(Shell("exec sleep 30"));
    EXPECT_FALSE(silent.WaitForLine(Stream::Out, "ready", 200ms));
    EXPECT_EQ(silent.Stop(), -1);
}

TEST(ChildProcess, StopGivesTheChildsOwnExitStatusAfterSigterm) {
    ChildProcess child(
        Shell("trap 'echo bye; exit 7' TERM; echo ready; "
              "while :; do sleep 0.05; done"));
    ASSERT_TRUE(child.WaitForLine(Stream::Out, "ready", 10s));
    EXPECT_EQ(child.Stop(), 7);
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.Captured(Stream::Out), "ready\nbye\n");
    EXPECT_EQ(child.Stop(), -1) << "a second stop has nothing left to reap";
}

TEST(ChildProcess, StopEndsAChildThatIgnoresSigtermOrIsStopped) {
    ChildProcess ignoring(Shell("trap '' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(ignoring.WaitForLine(Stream::Out, "ready", 10s));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ignoring.Stop(300ms), -1);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_FALSE(ignoring.Running());

    ChildProcess stopped(Shell("trap 'exit 5' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(stopped.WaitForLine(Stream::Out, "ready", 10s));
    ASSERT_EQ(kill(stopped.Pid(), SIGSTOP), 0);
    start = Clock::now();
    EXPECT_EQ(stopped.Stop(), 5) << "a stopped child is continued to act on SIGTERM";
    EXPECT_LT(Clock::now() - start, ChildProcess::StopGrace);
}

TEST(ChildProcess, OutputsCanGoToALogFile) {
    const std::string log = ::testing::TempDir() + "child_process_test.log";
    Launch launch = Shell("echo one; echo two >&2");
    launch.out = Output::Logged;
    launch.err = Output::Logged;
    launch.logPath = log;
    ChildProcess child(launch);
    EXPECT_EQ(child.Wait(10s), 0);
    TestSupport::ProcessResult read = TestSupport::RunProcess({"/bin/cat", log});
    EXPECT_EQ(read.out, "one\ntwo\n");
    std::remove(log.c_str());
}

TEST(ChildProcess, AProgramThatCannotBeStartedThrows) {
    EXPECT_THROW(ChildProcess(Launch{.argv = {"/nonexistent/program"}}), std::runtime_error);
    EXPECT_THROW(ChildProcess(Launch{}), std::runtime_error);
}

}  // namespace
