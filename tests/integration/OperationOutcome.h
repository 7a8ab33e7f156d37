// SPDX-License-Identifier: MIT
#pragma once

// What an operation test expects of one reply: the records raised, the daemon's code and
// message in the cause, and the output, with the builders and the check the operation suites
// share.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "support/FakeDaemon.h"

namespace OperationOutcome {

inline TestSupport::ScriptedReply Reply(std::vector<TestSupport::Value> values) {
    return TestSupport::ScriptedReply::Return(std::move(values));
}

// Where a record was raised; `code` 0 stands for success.
struct Raised {
    uint32_t code = 0;
    const char* function = nullptr;
    uint32_t line = 0;
};

// The head record, its cause if any, the daemon's code and message in the cause (checked when
// a message is given), and the output on success.
struct Outcome {
    Raised head;
    Raised cause;
    uint64_t retCode = 0;
    std::optional<std::string> message;
    std::string output;
};

struct ReplyCase {
    std::string name;
    TestSupport::ScriptedReply reply;
    Outcome expected;
};

// What a suite checks beyond each record's code, function and line, and whether an empty
// expected output stands for the output left as it was ("kept").
struct Checks {
    void (*location)(const Common::ErrorInfo& record, const Raised& expected) = nullptr;
    bool emptyOutputIsKept = false;
};

inline Outcome Succeeds(std::string output) {
    return {{}, {}, 0, std::nullopt, std::move(output)};
}

inline Outcome RaisedIn(uint32_t code, const char* function, uint32_t line) {
    return {{code, function, line}, {}, 0, std::nullopt, ""};
}

// The operation's StratisRequestFailed at `line` over the daemon's refusal.
inline Outcome RefusedIn(const char* function, uint32_t line, uint16_t retCode,
                         std::string message) {
    return {{Common::StratisRequestFailed, function, line},
            {Common::StratisReturnCode, "CheckStratisMethodResult", 305},
            retCode,
            std::move(message),
            ""};
}

// The operation's own StratisRequestFailed at `line` over the reader's UnexpectedReply.
inline Outcome UnreadableIn(const char* function, uint32_t line) {
    return {{Common::StratisRequestFailed, function, line},
            {Common::UnexpectedReply, "ExtractFromDBusValue", 87},
            0,
            std::nullopt,
            ""};
}

inline void ExpectRaised(const Common::ErrorInfo* record, const Raised& expected,
                         const Checks& checks) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->code, expected.code) << Common::DescribeRecord(record);
    EXPECT_STREQ(record->location.function, expected.function);
    EXPECT_EQ(record->location.line, expected.line);
    if (checks.location != nullptr) {
        checks.location(*record, expected);
    }
}

// `output` started as "kept"; a failure must leave it so.
inline void ExpectOutcome(const Common::Error& result, const std::string& output,
                          const Outcome& expected, const Checks& checks) {
    if (expected.head.code == 0) {
        EXPECT_FALSE(result.Failed()) << result.Describe();
        EXPECT_EQ(output,
                  checks.emptyOutputIsKept && expected.output.empty() ? "kept" : expected.output);
        return;
    }
    ASSERT_TRUE(result.Failed());
    EXPECT_EQ(output, "kept") << "an output was written on failure";
    ExpectRaised(result.Head(), expected.head, checks);
    const Common::ErrorInfo* cause = result.Head()->cause;
    if (expected.cause.code == 0) {
        EXPECT_EQ(cause, nullptr) << result.Describe();
        return;
    }
    ExpectRaised(cause, expected.cause, checks);
    EXPECT_EQ(cause->cause, nullptr);
    if (expected.message.has_value()) {
        EXPECT_EQ(Common::ErrorIntField(cause, "RetCode"), expected.retCode);
        EXPECT_STREQ(Common::ErrorTextField(cause, "Message"), expected.message->c_str());
    }
}

// Answers one call with each case's reply in turn and checks what `run` gives for it; every
// reply must have been asked for, one call a case.
template <typename Run>
void ExpectEveryReply(TestSupport::FakeDaemon& daemon, const std::vector<ReplyCase>& cases,
                      Run&& run, const Checks& checks) {
    for (const ReplyCase& row : cases) {
        SCOPED_TRACE(row.name);
        daemon.Queue(row.reply);
        std::string output = "kept";
        ExpectOutcome(run(output), output, row.expected, checks);
    }
    EXPECT_TRUE(daemon.ScriptProblems().empty());
    EXPECT_EQ(daemon.CallCount(), cases.size());
}

}  // namespace OperationOutcome
