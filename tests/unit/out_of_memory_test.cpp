// SPDX-License-Identifier: MIT
// Error records when memory runs out. Records come from the array form of the global operator
// new, which this binary replaces with one that fails on demand; it is a binary of its own so
// that the replacement touches no other test.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusErrorRecord.h"
#include "poolbridge/impl/StratisMethodResult.h"
#include "support/DBusValue.h"

namespace {
std::atomic<bool> arrayAllocationsFail{false};
}  // namespace

void* operator new[](std::size_t size) {
    if (!arrayAllocationsFail.load()) {
        if (void* block = std::malloc(size != 0 ? size : 1)) {
            return block;
        }
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return arrayAllocationsFail.load() ? nullptr : std::malloc(size != 0 ? size : 1);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

using Common::Error;
using TestSupport::Value;

const Common::ErrorLocation SomeLocation = DuravOd::Impl::ClientLocation("CreatePool", 427);

// Array allocations fail while one of these exists.
class ArrayAllocationsFail {
  public:
    ArrayAllocationsFail() { arrayAllocationsFail = true; }
    ~ArrayAllocationsFail() { arrayAllocationsFail = false; }
    ArrayAllocationsFail(const ArrayAllocationsFail&) = delete;
    ArrayAllocationsFail& operator=(const ArrayAllocationsFail&) = delete;
};

uint64_t OutOfMemoryCount() {
    return __atomic_load_n(&Common::OutOfMemoryInfo.refcount, __ATOMIC_SEQ_CST);
}

void ExpectOutOfMemoryInfo(const Error& error) {
    const Common::ErrorInfo* record = error.Head();
    ASSERT_EQ(record, &Common::OutOfMemoryInfo);
    EXPECT_TRUE(error.Failed());
    EXPECT_EQ(record->code, 0xFFF2u);
    EXPECT_EQ(record->cause, nullptr);
    EXPECT_EQ(record->kind, &Common::BasicKind);
    EXPECT_EQ(record->location.id, 0u);
    EXPECT_EQ(record->location.file, nullptr);
    EXPECT_EQ(record->location.function, nullptr);
    EXPECT_EQ(record->location.line, 0u);
    EXPECT_EQ(record->size, sizeof(Common::ErrorInfo));
}

Error FromSetDBusError() {
    DBusError error;
    dbus_error_init(&error);
    dbus_set_error(&error, "org.freedesktop.DBus.Error.NoReply", "%s", "no reply");
    Error result = DuravOd::Impl::MakeDBusError(SomeLocation, error);
    EXPECT_FALSE(dbus_error_is_set(&error)) << "the DBusError is freed on this path too";
    return result;
}

TEST(OutOfMemory, EveryRecordBuilderFallsBackToTheStaticRecord) {
    TestSupport::OwnedMessage reply =
        TestSupport::MakeMessage({Value::UInt16(7), Value::String("x")});
    struct Row {
        const char* builder;
        std::function<Error()> build;
    };
    const Row rows[] = {
        {"MakeError", [] { return Common::MakeError(Common::UnexpectedReply, SomeLocation); }},
        {"MakeDBusErrorRecord",
         [] { return Common::MakeDBusErrorRecord(SomeLocation, "org.example.Error", "m"); }},
        {"MakeRetCodeRecord", [] { return Common::MakeRetCodeRecord(SomeLocation, 7, "x"); }},
        {"MakeDBusError", FromSetDBusError},
        {"CheckStratisMethodResult",
         [&] {
             DBusMessageIter iterator;
             dbus_message_iter_init(reply.get(), &iterator);
             return DuravOd::Impl::CheckStratisMethodResult(iterator);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.builder);
        {
            Error error;
            {
                ArrayAllocationsFail failing;
                error = row.build();
            }
            ExpectOutOfMemoryInfo(error);
            EXPECT_EQ(OutOfMemoryCount(), 2u);
        }
        EXPECT_EQ(OutOfMemoryCount(), 1u);
    }
    EXPECT_NE(Common::MakeError(Common::UnexpectedReply, SomeLocation).Head(),
              &Common::OutOfMemoryInfo)
        << "allocations work again afterwards";
}

TEST(OutOfMemory, SetCauseWhoseCloneFailsReturnsTheWrapperWithoutCause) {
    Error cause = Common::MakeError(Common::UnexpectedReply, SomeLocation);
    Error shared = Common::MakeError(Common::StratisRequestFailed, SomeLocation);
    Error wrapper = shared;
    Error outOfMemory(&Common::OutOfMemoryInfo);
    {
        ArrayAllocationsFail failing;
        Common::SetCause(wrapper, cause);
        Common::SetCause(outOfMemory, cause);
    }
    EXPECT_EQ(wrapper.Head(), shared.Head());
    EXPECT_EQ(wrapper.Head()->cause, nullptr);
    EXPECT_EQ(outOfMemory.Head(), &Common::OutOfMemoryInfo);
    EXPECT_EQ(Common::OutOfMemoryInfo.cause, nullptr);
    EXPECT_EQ(cause.Head()->refcount, 1u) << "the reference taken for the cause is given back";
}

}  // namespace
