// SPDX-License-Identifier: MIT
// The safe-assert facility. Its configuration is read from the environment once per process,
// so every environment runs in a child process of its own (safe_assert_child).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/SafeAssertSettings.h"
#include "common/SafeAssertStackText.h"

extern char** environ;

namespace {

using Lines = std::vector<std::string>;

struct ChildRun {
    std::string out;
    std::string err;
    int status = -1;
    int breakpointTraps = 0;
};

Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Every stack row ends in the frame's bracketed address, whether glibc could name the frame
// or not, and is at least as wide as the padded first column.
bool IsStackRow(const std::string& row) {
    return row.size() >= 40 && row.find("[0x") != std::string::npos;
}

// The parent's environment without the facility's variables, plus `extra`.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra, bool traced) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (!StartsWith(variable, "ORVANT_SAFE_ASSERT") && !StartsWith(variable, "ASAN_OPTIONS=")) {
            environment.push_back(variable);
        }
    }
    std::string asanOptions = "ASAN_OPTIONS=";
    if (const char* inherited = getenv("ASAN_OPTIONS"); inherited != nullptr) {
        asanOptions += inherited;
    }
    // LeakSanitizer cannot stop the world in a process that is already traced.
    if (traced) {
        asanOptions += ":detect_leaks=0";
    }
    environment.push_back(asanOptions);
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// Counts the child's breakpoint traps and lets it go on after each; other signals pass on.
int FollowTracedChild(pid_t child, int& status) {
    int traps = 0;
    bool execStopSeen = false;
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        int deliver = WSTOPSIG(status);
        if (deliver == SIGTRAP) {
            if (!execStopSeen) {
                execStopSeen = true;
                ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
            } else if ((status >> 16) == 0) {
                ++traps;
            }
            deliver = 0;
        }
        ptrace(PTRACE_CONT, child, nullptr, deliver);
    }
    return traps;
}

constexpr int TraceRefusedExit = 126;

// The sanitizers intercept backtrace, which puts one frame of theirs in front of the walker's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t SanitizerFramesInWalk = 1;
#else
constexpr size_t SanitizerFramesInWalk = 0;
#endif

class SafeAssertChildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "safe_assert_XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string PathIn(const char* name) const { return directory_ + "/" + name; }

    ChildRun Run(const std::string& action, const std::vector<std::string>& extraEnvironment,
                 bool traced = false) {
        std::vector<std::string> environment = ChildEnvironment(extraEnvironment, traced);
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::string program = SAFE_ASSERT_CHILD;
        std::string argument = action;
        char* argv[] = {program.data(), argument.data(), nullptr};
        const std::string outPath = PathIn("child.out");
        const std::string errPath = PathIn("child.err");
        const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        ChildRun run;
        const pid_t child = fork();
        if (child == 0) {
            if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
                _exit(TraceRefusedExit);
            }
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        close(outFd);
        close(errFd);
        if (traced) {
            run.breakpointTraps = FollowTracedChild(child, run.status);
        } else {
            waitpid(child, &run.status, 0);
        }
        run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        return run;
    }

    std::string directory_;
};

// The "settings" line the child prints last, and what it wrote to standard output before.
std::string SettingsOf(const ChildRun& run) {
    const Lines lines = SplitLines(run.out);
    return lines.empty() ? std::string() : lines.back();
}

Lines OutputBeforeSettings(const ChildRun& run) {
    Lines lines = SplitLines(run.out);
    if (!lines.empty() && StartsWith(lines.back(), "settings ")) {
        lines.pop_back();
    }
    return lines;
}

bool ExitedCleanly(const ChildRun& run) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}
bool DiedOfAbort(const ChildRun& run) {
    return WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT;
}

// ---------------------------------------------------------------------------------------------
// Configuration from the environment, one child per row. Each child calls HandleSafeAssert
// once with the message "the message".

enum class LogFile { Unset, Stdout, WritablePath, UnopenablePath };
enum class Destination { Nowhere, Stdout, Stderr, File };

struct PolicyCase {
    const char* name;
    std::optional<std::string> policy;
    LogFile logFile;
    const char* settings;
    Destination messageTo;
    bool stackRows;
    bool logFileCreated;
};

std::string LongWordListCutInsideAWord() {
    std::string words = "log";
    while (words.size() < 200) {
        words += " debug";
    }
    return words;  // the 127th character falls inside a "debug"
}

std::string LongWordListCutBeforeAWord() {
    std::string words = "log";
    for (int i = 0; i < 20; ++i) {
        words += " debug";
    }
    words += "    ";  // 127 characters so far
    return words + "bogus";
}

const PolicyCase PolicyCases[] = {
    {.name = "UnsetKeepsDefaultsAndIgnoresLogFile",
     .policy = std::nullopt,
     .logFile = LogFile::WritablePath,
     .settings = "flags=78 sink=-2 file=none handled=true",
     .messageTo = Destination::Stderr,
     .stackRows = true,
     .logFileCreated = false},
    {.name = "BareHexDigits",
     .policy = "4E",
     .logFile = LogFile::Unset,
     .settings = "flags=78 sink=-2 file=none handled=true",
     .messageTo = Destination::Stderr,
     .stackRows = true,
     .logFileCreated = false},
    {.name = "LowerHexPrefixAppliesLogFileSetting",
     .policy = "0x4E",
     .logFile = LogFile::Stdout,
     .settings = "flags=78 sink=-1 file=none handled=true",
     .messageTo = Destination::Stdout,
     .stackRows = true,
     .logFileCreated = false},
    {.name = "UpperHexPrefixOpensLogFile",
     .policy = "0X4E",
     .logFile = LogFile::WritablePath,
     .settings = "flags=78 sink=-3 file=cloexec handled=true",
     .messageTo = Destination::File,
     .stackRows = true,
     .logFileCreated = true},
    {.name = "ZeroDisables",
     .policy = "0",
     .logFile = LogFile::WritablePath,
     .settings = "flags=-1 sink=-2 file=none handled=false",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "TrailingBlankMakesNumberAWord",
     .policy = "4E ",
     .logFile = LogFile::Unset,
     .settings = "flags=-1 sink=-2 file=none handled=false",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "LogWithoutLogFileGoesToStderr",
     .policy = "log",
     .logFile = LogFile::Unset,
     .settings = "flags=4 sink=-2 file=none handled=true",
     .messageTo = Destination::Stderr,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "LogToStdout",
     .policy = "log",
     .logFile = LogFile::Stdout,
     .settings = "flags=4 sink=-1 file=none handled=true",
     .messageTo = Destination::Stdout,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "LogToWritablePath",
     .policy = "log",
     .logFile = LogFile::WritablePath,
     .settings = "flags=4 sink=-3 file=cloexec handled=true",
     .messageTo = Destination::File,
     .stackRows = false,
     .logFileCreated = true},
    {.name = "LogToUnopenablePathFallsBackToStderr",
     .policy = "log",
     .logFile = LogFile::UnopenablePath,
     .settings = "flags=4 sink=-2 file=none handled=true",
     .messageTo = Destination::Stderr,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "UnknownWordAfterLogDisablesButOpensFile",
     .policy = "log bogus",
     .logFile = LogFile::WritablePath,
     .settings = "flags=-1 sink=-3 file=cloexec handled=false",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = true},
    {.name = "UnknownWordBeforeLogDisablesButOpensFile",
     .policy = "bogus log",
     .logFile = LogFile::WritablePath,
     .settings = "flags=-1 sink=-3 file=cloexec handled=false",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = true},
    {.name = "WordsAreCaseSensitive",
     .policy = "LOG",
     .logFile = LogFile::Unset,
     .settings = "flags=-1 sink=-2 file=none handled=false",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "TabIsNotASeparator",
     .policy = "log\tstack",
     .logFile = LogFile::Unset,
     .settings = "flags=-1 sink=-2 file=none handled=false",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "BlanksOnlySwitchEverythingOff",
     .policy = " ",
     .logFile = LogFile::Unset,
     .settings = "flags=0 sink=-2 file=none handled=true",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "StackAloneDoesNothing",
     .policy = "stack",
     .logFile = LogFile::Unset,
     .settings = "flags=64 sink=-2 file=none handled=true",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "StackWithLogDumpsRows",
     .policy = "stack log",
     .logFile = LogFile::Unset,
     .settings = "flags=68 sink=-2 file=none handled=true",
     .messageTo = Destination::Stderr,
     .stackRows = true,
     .logFileCreated = false},
    {.name = "RunsOfBlanksSeparateWords",
     .policy = " stack log ",
     .logFile = LogFile::Unset,
     .settings = "flags=68 sink=-2 file=none handled=true",
     .messageTo = Destination::Stderr,
     .stackRows = true,
     .logFileCreated = false},
    {.name = "EventWithoutHookDoesNothing",
     .policy = "event stack",
     .logFile = LogFile::Unset,
     .settings = "flags=72 sink=-2 file=none handled=true",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "WordCutAt127CharactersDisables",
     .policy = LongWordListCutInsideAWord(),
     .logFile = LogFile::Unset,
     .settings = "flags=-1 sink=-2 file=none handled=false",
     .messageTo = Destination::Nowhere,
     .stackRows = false,
     .logFileCreated = false},
    {.name = "WordsBeyond127CharactersAreIgnored",
     .policy = LongWordListCutBeforeAWord(),
     .logFile = LogFile::Unset,
     .settings = "flags=6 sink=-2 file=none handled=true",
     .messageTo = Destination::Stderr,
     .stackRows = false,
     .logFileCreated = false},
};

void PrintTo(const PolicyCase& c, std::ostream* out) {
    *out << c.name;
}

class SafeAssertPolicyTest : public SafeAssertChildTest,
                             public ::testing::WithParamInterface<PolicyCase> {};

void ExpectReport(const Lines& lines, bool stackRows) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "the message");
    if (!stackRows) {
        EXPECT_EQ(lines.size(), 1u);
        return;
    }
    EXPECT_GT(lines.size(), 1u);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(IsStackRow(lines[i])) << lines[i];
    }
}

TEST_P(SafeAssertPolicyTest, ConfiguresFromEnvironment) {
    const PolicyCase& c = GetParam();
    const std::string logPath = PathIn("report.log");
    std::vector<std::string> environment;
    if (c.policy) {
        environment.push_back("ORVANT_SAFE_ASSERT=" + *c.policy);
    }
    switch (c.logFile) {
        case LogFile::Unset:
            break;
        case LogFile::Stdout:
            environment.push_back("ORVANT_SAFE_ASSERT_LOGFILE=stdout");
            break;
        case LogFile::WritablePath:
            environment.push_back("ORVANT_SAFE_ASSERT_LOGFILE=" + logPath);
            break;
        case LogFile::UnopenablePath:
            environment.push_back("ORVANT_SAFE_ASSERT_LOGFILE=" + PathIn("missing/report.log"));
            break;
    }

    const ChildRun run = Run("handle", environment);

    ASSERT_TRUE(ExitedCleanly(run)) << run.err;
    EXPECT_EQ(SettingsOf(run), std::string("settings ") + c.settings);
    const auto expect = [&](Destination where, const Lines& lines) {
        if (c.messageTo == where) {
            ExpectReport(lines, c.stackRows);
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    };
    expect(Destination::Stdout, OutputBeforeSettings(run));
    expect(Destination::Stderr, SplitLines(run.err));
    EXPECT_EQ(std::filesystem::exists(logPath), c.logFileCreated);
    if (c.logFileCreated) {
        expect(Destination::File, SplitLines(ReadFile(logPath)));
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, SafeAssertPolicyTest, ::testing::ValuesIn(PolicyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Reports and their texts.

TEST_F(SafeAssertChildTest, LogFileIsAppendedTo) {
    const std::string logPath = PathIn("report.log");
    std::ofstream(logPath) << "earlier line\n";

    const ChildRun run =
        Run("handle", {"ORVANT_SAFE_ASSERT=log", "ORVANT_SAFE_ASSERT_LOGFILE=" + logPath});

    ASSERT_TRUE(ExitedCleanly(run)) << run.err;
    EXPECT_EQ(ReadFile(logPath), "earlier line\nthe message\n");
}

TEST_F(SafeAssertChildTest, DefaultReportOfNullGuidTextStartsAtTheReporter) {
    const ChildRun run = Run("guid-null", {});

    ASSERT_TRUE(ExitedCleanly(run)) << run.err;
    const Lines lines = SplitLines(run.err);
    ASSERT_GE(lines.size(), 4u) << run.err;
    EXPECT_EQ(lines[0], "Assertion failed: t, file core/common/guid, line 88");
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(IsStackRow(lines[i])) << lines[i];
    }
    // Rows: the reporter, the GUID parser, then the child's own named frame.
    const size_t namedRow = 3 + SanitizerFramesInWalk;
    ASSERT_GT(lines.size(), namedRow);
    EXPECT_NE(lines[namedRow].find("CallParseGuidWithNull()"), std::string::npos) << run.err;
    EXPECT_TRUE(OutputBeforeSettings(run).empty());
}

TEST_F(SafeAssertChildTest, UnexpectedErrorMessageNamesModulePlaceAndContext) {
    const struct {
        const char* action;
        const char* message;
    } cases[] = {
        {"unexpected",
         "safe_assert_child: core/x.cpp:42: Unexpected error: No such file or directory."},
        {"unexpected-context",
         "safe_assert_child: core/x.cpp:42: while opening: Unexpected error: No such file or "
         "directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const ChildRun run = Run(c.action, {"ORVANT_SAFE_ASSERT=log"});
        ASSERT_TRUE(ExitedCleanly(run)) << run.err;
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
    }
}

TEST_F(SafeAssertChildTest, LongMessagesAreCutToTheirBuffers) {
    const ChildRun run = Run("long-messages", {"ORVANT_SAFE_ASSERT=log"});

    ASSERT_TRUE(ExitedCleanly(run)) << run.err;
    const Lines lines = SplitLines(run.err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 539u);
    EXPECT_TRUE(StartsWith(lines[0], "Assertion failed: xxx"));
    EXPECT_EQ(lines[1].size(), 4095u);
    EXPECT_TRUE(StartsWith(lines[1], "safe_assert_child: f:2: xxx"));
}

// The hook gets the message, then every logged stack row joined by single newlines; a deep
// stack makes the collected text outgrow its inline storage.
TEST_F(SafeAssertChildTest, EventHookReceivesMessageThenCollectedStackText) {
    const ChildRun run = Run("event-deep", {"ORVANT_SAFE_ASSERT=event stack log"});

    ASSERT_TRUE(ExitedCleanly(run)) << run.err;
    const Lines err = SplitLines(run.err);
    ASSERT_EQ(err.size(), 31u) << run.err;  // the message and 32 frames less two skipped
    EXPECT_EQ(err[0], "Assertion failed: deep, file tests/unit/safe_assert_child, line 1");
    std::string rows;
    for (size_t i = 1; i < err.size(); ++i) {
        rows += (i > 1 ? "\n" : "") + err[i];
    }
    ASSERT_GT(rows.size(), Common::StackTextBuffer::InlineSize);
    const std::string expected =
        "event 5 0 27 <<<\n" + err[0] + "\n>>>\n" + "event 5 0 27 <<<\n" + rows + "\n>>>\n";
    EXPECT_TRUE(StartsWith(run.out, expected)) << run.out;
}

TEST_F(SafeAssertChildTest, AbortPolicyEndsTheProcessWithoutDebugger) {
    const struct {
        const char* policy;
        const char* err;
    } cases[] = {
        {"abort", ""},
        {"break abort", ""},
        {"log abort", "the message\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        const ChildRun run = Run("handle", {std::string("ORVANT_SAFE_ASSERT=") + c.policy});
        EXPECT_TRUE(DiedOfAbort(run)) << run.status;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// With a tracer attached, "break" traps and the handler returns false without aborting;
// "msgbox" traps only for reports that carry an expression.
TEST_F(SafeAssertChildTest, DebuggerBreakTrapsAndSkipsAbort) {
    const struct {
        const char* policy;
        const char* action;
        int traps;
        const char* handled;
    } cases[] = {
        {"break abort", "handle", 1, "handled=false"},
        {"msgbox", "handle", 1, "handled=false"},
        {"msgbox", "unexpected", 0, "handled=n/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.policy) + " / " + c.action);
        const ChildRun run =
            Run(c.action, {std::string("ORVANT_SAFE_ASSERT=") + c.policy}, /*traced=*/true);
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == TraceRefusedExit) {
            GTEST_SKIP() << "tracing is not permitted here";
        }
        ASSERT_TRUE(ExitedCleanly(run)) << run.status << run.err;
        EXPECT_EQ(run.breakpointTraps, c.traps);
        EXPECT_NE(SettingsOf(run).find(c.handled), std::string::npos) << SettingsOf(run);
    }
}

// ---------------------------------------------------------------------------------------------
// Collection of stack rows for the event hook, in this process.

int IgnoreEvent(int, int, int, const char*) {
    return 0;
}

class StackTextCollectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedFlags_ = Common::SafeAssertFlags;
        savedSink_ = Common::SafeAssertEventSink;
        Common::SafeAssertFlags = Common::SafeAssertEvent | Common::SafeAssertStack;
    }
    void TearDown() override {
        Common::SafeAssertFlags = savedFlags_;
        Common::SafeAssertEventSink = savedSink_;
    }

    int64_t savedFlags_ = 0;
    Common::SafeAssertEventHook savedSink_ = nullptr;
    FILE* logFile_ = nullptr;
};

TEST_F(StackTextCollectionTest, JoinsRowsAndGrowsInWholeKilobytes) {
    Common::SafeAssertEventSink = IgnoreEvent;
    Common::StackTextBuffer buffer(logFile_);
    const std::string row(600, 'r');

    EXPECT_TRUE(Common::OnStackLine(0, "walker", &buffer));
    EXPECT_TRUE(Common::OnStackLine(1, "handler", &buffer));
    EXPECT_STREQ(buffer.text, "");

    EXPECT_TRUE(Common::OnStackLine(2, row.c_str(), &buffer));
    EXPECT_EQ(buffer.text, row);
    EXPECT_EQ(buffer.text, buffer.inlineText);
    EXPECT_EQ(buffer.capacity, 1024u);

    EXPECT_TRUE(Common::OnStackLine(3, row.c_str(), &buffer));
    EXPECT_EQ(buffer.text, row + "\n" + row);
    EXPECT_NE(buffer.text, buffer.inlineText);
    EXPECT_EQ(buffer.capacity, 2048u);

    EXPECT_TRUE(Common::OnStackLine(4, row.c_str(), &buffer));
    EXPECT_TRUE(Common::OnStackLine(5, row.c_str(), &buffer));
    EXPECT_EQ(std::strlen(buffer.text), 4 * row.size() + 3);
    EXPECT_EQ(buffer.capacity, 3072u);
}

TEST_F(StackTextCollectionTest, CollectsNothingWithoutHook) {
    Common::SafeAssertEventSink = nullptr;
    Common::StackTextBuffer buffer(logFile_);

    EXPECT_TRUE(Common::OnStackLine(2, "row", &buffer));
    EXPECT_STREQ(buffer.text, "");
}

}  // namespace
