// SPDX-License-Identifier: MIT
// Where the client's output goes when standard output is full, closed or a pipe nobody reads.
#include <gtest/gtest.h>

#include "ClientFixture.h"

namespace CliTest {
namespace {

using Output = ClientTest;

// Output that does not reach its file is a failure, reported on standard error whatever the
// output form.
TEST_F(Output, WriteErrorIsReported) {
    const std::vector<std::vector<std::string>> commands = {
        {"pool", "list"},
        {"pool", "list", "--json"},
        {"pool", "create", "tank", "/dev/sim/disk1"},
        {"uuid", "0123456789abcdef0123456789abcdef"},
        {"pool", "--help"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[1]);
        ProcessResult result = ClientInShell("exec \"$0\" \"$@\" >/dev/full", args);
        EXPECT_EQ(result.status, 7);
        EXPECT_EQ(result.err, "poolbridge: write error: No space left on device\n");
    }
    // The change itself was made.
    EXPECT_EQ(ClientJson({"pool", "list"})["pools"].size(), 1u);
}

// With its standard descriptors closed, the client must not hand them to the bus connection:
// the table it prints would go into the socket. Read while the call is under way.
TEST_F(Output, ClosedStandardDescriptorsAreNotReused) {
    StartSimulator({"--delay-ms", "2000"});
    ProcessResult result = ClientInShell(
        "\"$0\" \"$@\" <&- >&- 2>&- & pid=$!\n"
        "started() { [ \"$(cat /proc/$pid/comm 2>/dev/null)\" = poolbridge ] && [ -e "
        "/proc/$pid/fd/2 ]; }\n"
        "for i in $(seq 150); do started && break; sleep 0.01; done\n"
        "readlink /proc/$pid/fd/0 /proc/$pid/fd/1 /proc/$pid/fd/2\n"
        "wait $pid; echo \"status $?\"",
        {"pool", "list"});
    EXPECT_EQ(result.out, "/dev/null\n/dev/null\n/dev/null\nstatus 0\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(Output, ClosedStandardOutputStillMakesTheChange) {
    ProcessResult result =
        ClientInShell("exec \"$0\" \"$@\" >&-", {"pool", "create", "tank", "/dev/sim/disk1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ClientJson({"pool", "list"})["pools"][0]["name"], "tank");
}

// A reader that went away is no error worth a message, as for any filter.
TEST_F(Output, BrokenPipeEndsQuietly) {
    ProcessResult result = ClientInShell("\"$0\" \"$@\" | true", {"pool", "list"});
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace CliTest
