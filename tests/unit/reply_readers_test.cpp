// SPDX-License-Identifier: MIT
// The typed reply readers, the result check and object path validation on in-memory messages.
#include <gtest/gtest.h>

#include <string>

#include "common/ErrorRecords.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"
#include "support/DBusValue.h"
#include "support/ErrorExpectations.h"

namespace {

using DuravOd::Impl::CheckStratisMethodResult;
using DuravOd::Impl::ClientLocation;
using DuravOd::Impl::ExtractFromDBusValue;
using DuravOd::Impl::ExtractFromDBusVariant;
using DuravOd::Impl::ValidateObjectPath;
using TestSupport::MakeMessage;
using TestSupport::Value;

struct Reply {
    explicit Reply(std::vector<Value> values) : message(MakeMessage(values)) {
        dbus_message_iter_init(message.get(), &first);
    }
    TestSupport::OwnedMessage message;
    DBusMessageIter first;
};

void ExpectRaisedAt(const Common::Error& error, uint32_t code, const char* function,
                    uint32_t line) {
    TestSupport::ExpectHead(error, code, function, line);
    if (error.Failed()) {
        EXPECT_EQ(error.Head()->cause, nullptr);
    }
}

void ExpectSameValue(DBusMessageIter& iterator, int type) {
    EXPECT_EQ(dbus_message_iter_get_arg_type(&iterator), type);
}

TEST(ExtractFromDBusValue, ReadsTheExpectedTypeAndLeavesTheIteratorWhereItWas) {
    Reply reply({Value::UInt16(65535), Value::String(""), Value::ObjectPath("/a/b")});
    DBusMessageIter at = reply.first;
    uint16_t number = 1;
    ASSERT_FALSE(ExtractFromDBusValue<DBUS_TYPE_UINT16>(number, at).Failed());
    EXPECT_EQ(number, 65535u);
    ExpectSameValue(at, DBUS_TYPE_UINT16);

    dbus_message_iter_next(&at);
    const char* text = "before";
    ASSERT_FALSE(ExtractFromDBusValue<DBUS_TYPE_STRING>(text, at).Failed());
    EXPECT_STREQ(text, "");

    dbus_message_iter_next(&at);
    const char* path = nullptr;
    ASSERT_FALSE(ExtractFromDBusValue<DBUS_TYPE_OBJECT_PATH>(path, at).Failed());
    EXPECT_STREQ(path, "/a/b");
}

TEST(ExtractFromDBusValue, AnotherTypeOrNoValueLeavesTheOutputAndFailsAt87) {
    struct Case {
        const char* name;
        std::vector<Value> values;
        int skip;
    };
    const Case cases[] = {
        {"int32 where uint16 expected", {Value::Int32(3)}, 0},
        {"variant holding uint16", {Value::Variant(Value::UInt16(3))}, 0},
        {"string", {Value::String("3")}, 0},
        {"past the last value", {Value::UInt16(3)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply(c.values);
        for (int i = 0; i < c.skip; ++i) {
            dbus_message_iter_next(&reply.first);
        }
        uint16_t number = 42;
        ExpectRaisedAt(ExtractFromDBusValue<DBUS_TYPE_UINT16>(number, reply.first),
                       Common::UnexpectedReply, "ExtractFromDBusValue", 87);
        EXPECT_EQ(number, 42);
    }
    // A string and an object path are told apart by their type codes.
    Reply path({Value::ObjectPath("/x")});
    const char* text = nullptr;
    ExpectRaisedAt(ExtractFromDBusValue<DBUS_TYPE_STRING>(text, path.first),
                   Common::UnexpectedReply, "ExtractFromDBusValue", 87);
    EXPECT_EQ(text, nullptr);
}

TEST(ExtractFromDBusVariant, ReadsInsideAVariantOnly) {
    Reply reply({Value::Variant(Value::String("")), Value::Variant(Value::UInt64(7)),
                 Value::String("plain"), Value::Variant(Value::ObjectPath("/p")),
                 Value::Variant(Value::UInt16(1))});
    DBusMessageIter at = reply.first;

    std::string text = "held before";
    ASSERT_FALSE(ExtractFromDBusVariant<DBUS_TYPE_STRING>(text, at).Failed());
    EXPECT_EQ(text, "");
    ExpectSameValue(at, DBUS_TYPE_VARIANT);

    dbus_message_iter_next(&at);
    text = "kept";
    ExpectRaisedAt(ExtractFromDBusVariant<DBUS_TYPE_STRING>(text, at), Common::UnexpectedReply,
                   "ExtractFromDBusValue", 87);
    EXPECT_EQ(text, "kept");

    dbus_message_iter_next(&at);
    ExpectRaisedAt(ExtractFromDBusVariant<DBUS_TYPE_STRING>(text, at), Common::UnexpectedReply,
                   "ExtractFromDBusVariant", 107);
    EXPECT_EQ(text, "kept");

    dbus_message_iter_next(&at);
    const char* path = nullptr;
    ASSERT_FALSE(ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(path, at).Failed());
    EXPECT_STREQ(path, "/p");

    dbus_message_iter_next(&at);
    uint16_t tier = 0;
    ASSERT_FALSE(ExtractFromDBusVariant<DBUS_TYPE_UINT16>(tier, at).Failed());
    EXPECT_EQ(tier, 1);
}

TEST(CheckStratisMethodResult, SuccessNeedsNoMessage) {
    for (auto values : {std::vector<Value>{Value::UInt16(0)},
                        std::vector<Value>{Value::UInt16(0), Value::Int32(5)},
                        std::vector<Value>{Value::UInt16(0), Value::String("Ok")}}) {
        Reply reply(values);
        EXPECT_FALSE(CheckStratisMethodResult(reply.first).Failed());
    }
}

TEST(CheckStratisMethodResult, NonZeroCodeCarriesCodeAndMessage) {
    struct Case {
        uint16_t code;
        const char* message;
    };
    for (Case c : {Case{7, "x"}, Case{65535, "highest"}, Case{2, ""}}) {
        SCOPED_TRACE(c.code);
        Common::Error result;
        {
            Reply reply({Value::UInt16(c.code), Value::String(c.message)});
            result = CheckStratisMethodResult(reply.first);
            ExpectSameValue(reply.first, DBUS_TYPE_UINT16);
        }
        // The reply is gone: the record holds its own copy of the message.
        ExpectRaisedAt(result, Common::StratisReturnCode, "CheckStratisMethodResult", 305);
        EXPECT_EQ(Common::ErrorIntField(result.Head(), "RetCode"), c.code);
        EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Message"), c.message);
        EXPECT_EQ(result.Head()->size, Common::FieldRecordHeaderSize + strlen(c.message) + 1);
    }
}

TEST(CheckStratisMethodResult, UnreadableCodeOrMessageFailsAt87) {
    const std::vector<Value> cases[] = {
        {},                                   // nothing at the iterator
        {Value::Int32(0)},                    // the code is not a uint16
        {Value::UInt16(3), Value::Int32(1)},  // the message is not a string
        {Value::UInt16(3)},                   // no message after a non-zero code
    };
    for (const auto& values : cases) {
        Reply reply(values.empty() ? std::vector<Value>{Value::Boolean(true)} : values);
        if (values.empty()) {
            dbus_message_iter_next(&reply.first);
        }
        ExpectRaisedAt(CheckStratisMethodResult(reply.first), Common::UnexpectedReply,
                       "ExtractFromDBusValue", 87);
    }
}

TEST(ValidateObjectPath, AcceptsPathsLibdbusAccepts) {
    auto here = ClientLocation("DestroyPool", 509);
    for (const char* path : {"/", "/org/storage/stratis1", "/a_1/B2"}) {
        EXPECT_FALSE(ValidateObjectPath(here, path).Failed()) << path;
    }
}

TEST(ValidateObjectPath, RejectsOthersAtTheCallersLocation) {
    auto here = ClientLocation("DestroyPool", 509);
    for (std::string path : {std::string(""), std::string("/a/"), std::string("a"),
                             std::string("//"), std::string("/a-b"), std::string("/a\0b", 4)}) {
        SCOPED_TRACE(path);
        Common::Error result = ValidateObjectPath(here, path);
        ExpectRaisedAt(result, Common::DBusFailure, "DestroyPool", 509);
        EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                     "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_STRNE(Common::ErrorTextField(result.Head(), "Message"), "");
    }
}

}  // namespace
