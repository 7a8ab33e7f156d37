// SPDX-License-Identifier: MIT
// Error records: their layout, field lookups, the libdbus conversion, reference counting of
// chains, SetCause's copy-on-write, locations, and the host-side readers.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/ErrorRecords.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusErrorRecord.h"

namespace {

using Common::Error;
using Common::ErrorInfo;
using Common::ErrorLocation;
using DuravOd::Impl::ClientLocation;

constexpr char Name41[] = "org.freedesktop.DBus.Error.ServiceUnknown";
constexpr char Message9[] = "not found";
static_assert(sizeof(Name41) - 1 == 41 && sizeof(Message9) - 1 == 9);

const ErrorLocation SomeLocation = ClientLocation("CreatePool", 427);

ErrorInfo* Head(const Error& error) {
    return const_cast<ErrorInfo*>(error.Head());
}

uint64_t RefCount(const Error& error) {
    return __atomic_load_n(&error.Head()->refcount, __ATOMIC_SEQ_CST);
}

const char* TextField(const Error& error, const char* name) {
    return error.Head()->kind->GetTextField(error.Head(), name);
}

uint64_t IntField(const Error& error, const char* name) {
    return error.Head()->kind->GetIntField(error.Head(), name);
}

// libdbus always fills in a message, so a null one is set by hand (as a constant error).
Error SetDBusError(const char* name, const char* message) {
    DBusError error;
    dbus_error_init(&error);
    if (message != nullptr) {
        dbus_set_error(&error, name, "%s", message);
    } else {
        error.name = name;
    }
    Error result = DuravOd::Impl::MakeDBusError(SomeLocation, error);
    EXPECT_FALSE(dbus_error_is_set(&error)) << "MakeDBusError must free the DBusError";
    return result;
}

TEST(ErrorRecordLayout, DBusErrorRecordKeepsBothTextsInsideItsBlock) {
    Error error = SetDBusError(Name41, Message9);
    const ErrorInfo* record = error.Head();
    ASSERT_NE(record, nullptr);
    const auto* base = reinterpret_cast<const char*>(record);

    EXPECT_EQ(record->size, 72u + 16u + 52u);
    EXPECT_EQ(reinterpret_cast<const char*>(Common::ValueWords(record)) - base, 72);
    EXPECT_EQ(Common::ValueWords(record)[0], 88u);
    EXPECT_EQ(Common::ValueWords(record)[1], 88u + 42u);
    EXPECT_EQ(TextField(error, "Name"), base + 88);
    EXPECT_STREQ(TextField(error, "Name"), Name41);
    EXPECT_STREQ(TextField(error, "Message"), Message9);
    EXPECT_EQ(record->refcount, 1u);
    EXPECT_EQ(record->code, Common::DBusFailure);
    EXPECT_EQ(record->cause, nullptr);
    EXPECT_EQ(record->kind, &Common::DBusErrorKind);
    EXPECT_EQ(record->location.id, SomeLocation.id);
    EXPECT_EQ(record->location.file, SomeLocation.file);
    EXPECT_EQ(record->location.function, SomeLocation.function);
    EXPECT_EQ(record->location.line, 427u);
}

TEST(ErrorRecordLayout, MissingTextsAreStoredEmpty) {
    struct Row {
        const char* behaviour;
        Error error;
        uint32_t size;
        const char* field;
    };
    const Row rows[] = {
        {"D-Bus error without message", SetDBusError(Name41, nullptr), 88 + 42 + 1, "Message"},
        {"D-Bus error record without name",
         Common::MakeDBusErrorRecord(SomeLocation, nullptr, Message9), 88 + 1 + 10, "Name"},
        {"empty daemon message", Common::MakeRetCodeRecord(SomeLocation, 3, ""), 88 + 1, "Message"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.behaviour);
        ASSERT_TRUE(row.error.Failed());
        EXPECT_EQ(row.error.Head()->size, row.size);
        ASSERT_NE(TextField(row.error, row.field), nullptr);
        EXPECT_STREQ(TextField(row.error, row.field), "");
    }
}

TEST(ErrorRecordLayout, UnsetDBusErrorGivesSuccess) {
    DBusError error;
    dbus_error_init(&error);
    Error result = DuravOd::Impl::MakeDBusError(SomeLocation, error);
    EXPECT_FALSE(result.Failed());
    EXPECT_EQ(result.Head(), nullptr);
    EXPECT_FALSE(dbus_error_is_set(&error));
}

TEST(ErrorRecordLayout, RetCodeRecordWidensTheCodeWithoutSign) {
    for (uint16_t code : {uint16_t{1}, uint16_t{7}, uint16_t{65535}}) {
        Error error = Common::MakeRetCodeRecord(SomeLocation, code, "x");
        EXPECT_EQ(error.Head()->code, Common::StratisReturnCode);
        EXPECT_EQ(error.Head()->kind, &Common::RetCodeKind);
        EXPECT_EQ(IntField(error, "RetCode"), code);
        EXPECT_STREQ(TextField(error, "Message"), "x");
        EXPECT_EQ(error.Head()->size, 88u + 2u);
    }
}

TEST(ErrorRecordLayout, ValueWordAtOrPastTheSizeIsAnOutsideAddress) {
    static const char outside[] = "outside text";
    Error error = SetDBusError(Name41, Message9);
    uint64_t* words = Common::ValueWords(Head(error));
    words[0] = reinterpret_cast<uintptr_t>(outside);
    words[1] = 0;
    EXPECT_EQ(TextField(error, "Name"), outside);
    EXPECT_EQ(TextField(error, "Message"), nullptr) << "0 marks an absent field";
}

TEST(ErrorRecordLayout, TextLongerThanARecordCanDescribeFallsBackToOutOfMemory) {
    static const char small[] = "x";
    std::string_view huge(small, size_t{std::numeric_limits<uint32_t>::max()} + 2);
    Error error = Common::MakeRetCodeRecord(SomeLocation, 1, huge);
    EXPECT_EQ(error.Head(), &Common::OutOfMemoryInfo);
}

// Every kind answers exactly its own names, compared whole and case-sensitively.
TEST(ErrorRecordLookups, FieldsAnswerOnlyTheirExactNames) {
    Error basic = Common::MakeError(Common::UnexpectedReply, SomeLocation);
    Error dbus = SetDBusError(Name41, Message9);
    Error retCode = Common::MakeRetCodeRecord(SomeLocation, 3, "busy");
    struct Row {
        const Error* record;
        const char* kindName;
        const char* field;
        const char* text;
        uint64_t integer;
    };
    const char* module = Common::ModuleIdentity;
    const Row rows[] = {
        {&basic, "basic", "$module", module, 0},
        {&basic, "basic", "$Module", nullptr, 0},
        {&basic, "basic", "$modul", nullptr, 0},
        {&basic, "basic", "$module_", nullptr, 0},
        {&basic, "basic", "", nullptr, 0},
        {&basic, "basic", "Name", nullptr, 0},
        {&dbus, "D-Bus", "Name", Name41, 0},
        {&dbus, "D-Bus", "name", nullptr, 0},
        {&dbus, "D-Bus", "Nam", nullptr, 0},
        {&dbus, "D-Bus", "Message", Message9, 0},
        {&dbus, "D-Bus", "MESSAGE", nullptr, 0},
        {&dbus, "D-Bus", "$module", module, 0},
        {&dbus, "D-Bus", "RetCode", nullptr, 0},
        {&retCode, "return code", "RetCode", nullptr, 3},
        {&retCode, "return code", "retcode", nullptr, 0},
        {&retCode, "return code", "Message", "busy", 0},
        {&retCode, "return code", "Name", nullptr, 0},
        {&retCode, "return code", "$module", module, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kindName) + " record, field \"" + row.field + "\"");
        if (row.text == nullptr) {
            EXPECT_EQ(TextField(*row.record, row.field), nullptr);
        } else {
            EXPECT_STREQ(TextField(*row.record, row.field), row.text);
        }
        EXPECT_EQ(IntField(*row.record, row.field), row.integer);
        EXPECT_EQ(row.record->Head()->kind->GetOtherField(row.record->Head(), row.field), nullptr);
    }
    EXPECT_STREQ(TextField(basic, "$module"), "poolbridge_glxa64_4625");
}

TEST(ErrorRecordLookups, KindsNameTheirFieldsAndEmptyDescriptions) {
    struct Row {
        const Common::ErrorInfoKind* kind;
        const char* names;
    };
    const Row rows[] = {{&Common::BasicKind, "$module"},
                        {&Common::DBusErrorKind, "Name,Message,$module"},
                        {&Common::RetCodeKind, "RetCode,Message,$module"}};
    Error error = Common::MakeError(Common::UnexpectedReply, SomeLocation);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names);
        EXPECT_STREQ(row.kind->FieldNames(), row.names);
        std::u16string text = u"left over";
        row.kind->Describe(text, error.Head());
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.c_str()[0], u'\0');
    }
}

TEST(ErrorRecordLookups, CloneReadsItsTextsFromItsOwnStorage) {
    ErrorInfo* clone = nullptr;
    {
        Error original = SetDBusError(Name41, Message9);
        Common::SetCause(original, Common::MakeError(Common::UnexpectedReply, SomeLocation));
        clone = original.Head()->kind->Clone(original.Head());
        ASSERT_NE(clone, nullptr);
    }
    Error copy(clone);
    __atomic_fetch_sub(&clone->refcount, 1, __ATOMIC_SEQ_CST);  // Clone's own count of 1
    const char* base = reinterpret_cast<const char*>(clone);
    const char* name = TextField(copy, "Name");
    const char* message = TextField(copy, "Message");
    EXPECT_STREQ(name, Name41);
    EXPECT_STREQ(message, Message9);
    EXPECT_TRUE(name > base && name < base + clone->size);
    EXPECT_TRUE(message > base && message < base + clone->size);
    EXPECT_EQ(clone->refcount, 1u);
    EXPECT_EQ(clone->cause, nullptr);
    EXPECT_EQ(clone->size, 140u);
}

TEST(ErrorRecordLookups, CodeDecidesFailure) {
    EXPECT_EQ(Common::MakeError(0, SomeLocation).Head(), nullptr);
    EXPECT_FALSE(Common::MakeError(0, SomeLocation).Failed());
    EXPECT_FALSE(Common::SuccessError.Failed());
    EXPECT_EQ(Common::SuccessError.Head(), nullptr);

    Error zeroCode = Common::MakeError(Common::UnexpectedReply, SomeLocation);
    EXPECT_TRUE(zeroCode.Failed());
    Head(zeroCode)->code = 0;
    EXPECT_FALSE(zeroCode.Failed()) << "a record with code 0 counts as success";
}

TEST(ErrorLocations, IdIsTheModuleBasePlusTheLine) {
    struct Row {
        const char* function;
        uint32_t line;
        uint64_t id;
    };
    const Row rows[] = {{"CreatePool", 427, 0xD78EE5F61EF558CF},
                        {"Init", 347, 0xD78EE5F61EF55724 + 347},
                        {"ExtractFromDBusValue", 87, 0xD78EE5F61EF5577B},
                        {"Init", 0, 0xD78EE5F61EF55724}};
    for (const Row& row : rows) {
        ErrorLocation location = ClientLocation(row.function, row.line);
        EXPECT_EQ(location.id, row.id) << row.function << ':' << row.line;
        EXPECT_STREQ(location.file, "core/linex/poolbridge/impl/stratis");
        EXPECT_EQ(location.function, row.function);
        EXPECT_EQ(location.line, row.line);
    }
    EXPECT_EQ(DuravOd::Impl::ModuleLocationBase, 0xD78EE5F61EF55724u);
}

// Records whose destruction is logged, to see chains freed exactly once, in order.
class ErrorChains : public ::testing::Test {
  protected:
    static void LoggedDestroy(ErrorInfo* record) {
        destroyed_.push_back(record->code);
        Common::BasicKind.Destroy(record);
    }

    void SetUp() override {
        destroyed_.clear();
        loggedKind_ = Common::BasicKind;
        loggedKind_.Destroy = LoggedDestroy;
    }

    Error Logged(uint32_t code) {
        Error error = Common::MakeError(code, SomeLocation);
        Head(error)->kind = &loggedKind_;
        return error;
    }

    // Records 1 (head), 2, ..., n, each the cause of the one before.
    Error Chain(uint32_t length) {
        Error chain = Logged(length);
        for (uint32_t code = length - 1; code >= 1; --code) {
            Error wrapper = Logged(code);
            Common::SetCause(wrapper, chain);
            chain = wrapper;
        }
        return chain;
    }

    static inline std::vector<uint32_t> destroyed_;
    Common::ErrorInfoKind loggedKind_{};
};

TEST_F(ErrorChains, LastCopyFreesTheWholeChainHeadFirst) {
    Error first = Chain(3);
    {
        Error second = first;
        EXPECT_EQ(RefCount(first), 2u);
        EXPECT_EQ(first.Head(), second.Head());
    }
    EXPECT_TRUE(destroyed_.empty());
    EXPECT_EQ(RefCount(first), 1u);
    first = Common::SuccessError;
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(ErrorChains, AssignmentReleasesTheOldChainAndSharesTheNew) {
    Error target = Chain(2);
    Error source = Logged(7);
    Error& alias = target;
    target = alias;
    EXPECT_TRUE(destroyed_.empty()) << "self-assignment frees nothing";
    EXPECT_EQ(RefCount(target), 1u);

    target = source;
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(target.Head(), source.Head());
    EXPECT_EQ(RefCount(source), 2u);
}

TEST_F(ErrorChains, CauseSharedByTwoWrappersLivesUntilBothAreGone) {
    Error cause = Logged(9);
    Error first = Logged(1);
    Error second = Logged(2);
    Common::SetCause(first, cause);
    Common::SetCause(second, cause);
    cause = Common::SuccessError;
    first = Common::SuccessError;
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{1}));
    second = Common::SuccessError;
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{1, 2, 9}));
}

TEST_F(ErrorChains, SetCauseOnASoleOwnerChangesTheHeadInPlace) {
    Error wrapper = Chain(2);
    const ErrorInfo* head = wrapper.Head();
    Error cause = Logged(5);

    Common::SetCause(wrapper, cause);

    EXPECT_EQ(wrapper.Head(), head);
    EXPECT_EQ(wrapper.Head()->cause, cause.Head());
    EXPECT_EQ(RefCount(cause), 2u);
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{2})) << "the earlier cause is replaced";
}

TEST_F(ErrorChains, SetCauseOnASharedHeadChangesACopyOnly) {
    Error wrapper = Chain(2);
    Error otherOwner = wrapper;
    const ErrorInfo* shared = wrapper.Head();
    Error cause = Logged(5);

    Common::SetCause(wrapper, cause);

    EXPECT_NE(wrapper.Head(), shared);
    EXPECT_EQ(otherOwner.Head(), shared);
    EXPECT_EQ(shared->cause->code, 2u) << "other owners keep the head as it was";
    EXPECT_EQ(RefCount(otherOwner), 1u);
    EXPECT_EQ(RefCount(wrapper), 1u);
    EXPECT_EQ(wrapper.Head()->code, 1u);
    EXPECT_EQ(wrapper.Head()->location.id, shared->location.id);
    EXPECT_EQ(wrapper.Head()->cause, cause.Head()) << "the copy carries only the new cause";
    EXPECT_TRUE(destroyed_.empty());

    otherOwner = Common::SuccessError;
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{1, 2}));
}

TEST_F(ErrorChains, SuccessCauseClearsTheCause) {
    Error wrapper = Chain(2);
    Common::SetCause(wrapper, Common::SuccessError);
    EXPECT_EQ(wrapper.Head()->cause, nullptr);
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{2}));
}

TEST_F(ErrorChains, SuccessWrapperBecomesTheCauseItself) {
    Error wrapper;
    Error cause = Chain(2);
    Common::SetCause(wrapper, cause);
    EXPECT_EQ(wrapper.Head(), cause.Head());
    EXPECT_EQ(RefCount(cause), 2u);
}

TEST_F(ErrorChains, OutOfMemoryWrapperIsCopiedNeverChanged) {
    {
        Error wrapper(&Common::OutOfMemoryInfo);
        Common::SetCause(wrapper, Logged(4));
        EXPECT_NE(wrapper.Head(), &Common::OutOfMemoryInfo);
        EXPECT_EQ(wrapper.Head()->code, Common::OutOfMemory);
        EXPECT_EQ(wrapper.Head()->cause->code, 4u);
    }
    EXPECT_EQ(Common::OutOfMemoryInfo.refcount, 1u);
    EXPECT_EQ(Common::OutOfMemoryInfo.cause, nullptr);
    EXPECT_EQ(destroyed_, (std::vector<uint32_t>{4}));
}

TEST(ErrorReaders, DescribeAndFindWalkTheChain) {
    Error wrapper =
        Common::MakeError(Common::StratisRequestFailed, ClientLocation("DestroyPool", 530));
    Common::SetCause(wrapper, Common::MakeRetCodeRecord(
                                  ClientLocation("CheckStratisMethodResult", 305), 7, "x"));
    EXPECT_EQ(wrapper.Describe(),
              "StratisRequestFailed (0x59012E) at DestroyPool:530\n"
              "StratisReturnCode (0x59012D) at CheckStratisMethodResult:305 RetCode=7 "
              "Message=\"x\"");
    EXPECT_EQ(Common::FindInChain(wrapper, Common::StratisReturnCode), wrapper.Head()->cause);
    EXPECT_EQ(Common::FindInChain(wrapper, Common::DBusFailure), nullptr);
    EXPECT_EQ(Common::DescribeRecord(&Common::OutOfMemoryInfo), "OutOfMemory (0xFFF2) at ?:0");
    EXPECT_EQ(Common::ErrorTextField(nullptr, "$module"), nullptr);
    EXPECT_STREQ(Common::ErrorFieldNames(wrapper.Head()->cause), "RetCode,Message,$module");
    EXPECT_EQ(Common::SuccessError.Describe(), "success");
}

}  // namespace
