// SPDX-License-Identifier: MIT
// The managed objects walk when memory runs out: every allocation of the walk is made to fail
// in turn, and the caller's list must come through each failure exactly as it was. This
// binary replaces the global allocation functions, so it runs apart from the other unit tests.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/ErrorCodes.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"
#include "support/DBusValue.h"
#include "support/ManagedObjects.h"

namespace {

// -1: allocations succeed; n >= 0: the allocation after n more succeeds fails, once.
std::atomic<long> allocationsBeforeFailure{-1};

bool ThisAllocationFails() noexcept {
    long left = allocationsBeforeFailure.load();
    while (left >= 0 && !allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

void* Allocate(std::size_t size) noexcept {
    return ThisAllocationFails() ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    void* block = Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

using DuravOd::StratisPool;
using TestSupport::ManagedObject;
using TestSupport::Properties;
using TestSupport::Value;

std::string Describe(const std::vector<StratisPool>& pools) {
    std::ostringstream out;
    for (const StratisPool& pool : pools) {
        out << "pool [" << pool.ObjectPath << "] name=[" << pool.Name << "]";
        for (const auto& dev : pool.BlockDevs) {
            out << " dev [" << dev.ObjectPath << "]";
        }
        for (const auto& volume : pool.Volumes) {
            out << " fs [" << volume.ObjectPath << "]";
        }
        out << "\n";
    }
    return out.str();
}

std::vector<StratisPool> PreviousList() {
    std::vector<StratisPool> pools(2);
    pools[0].ObjectPath = "/previous/with/a/path/longer/than/short/strings";
    pools[0].Name = "kept";
    pools[0].Volumes.resize(3);
    pools[1].ObjectPath = "/previous/2";
    return pools;
}

ManagedObject Member(const char* interface, std::string path, std::string pool) {
    return {std::move(path),
            {{interface, Properties({{"Name", Value::String("a name long enough for the heap")},
                                     {"Pool", Value::ObjectPath(std::move(pool))}})}}};
}

Value SampleObjects(bool endsWithAFilesystemWithoutPool) {
    std::vector<ManagedObject> objects;
    for (int pool = 0; pool < 4; ++pool) {
        std::string path = "/org/storage/stratis1/pool/number/" + std::to_string(pool);
        for (int member = 0; member < 3; ++member) {
            objects.push_back(Member("org.storage.stratis1.filesystem",
                                     path + "/filesystem/" + std::to_string(member), path));
        }
        objects.push_back(Member("org.storage.stratis1.blockdev", path + "/device", path));
        if (pool != 2) {
            objects.push_back({path,
                               {{"org.storage.stratis1.pool",
                                 Properties({{"Name", Value::String("pool " + path)}})}}});
        }
    }
    if (endsWithAFilesystemWithoutPool) {
        objects.push_back({"/org/storage/stratis1/orphan",
                           {{"org.storage.stratis1.filesystem", Properties({})}}});
    }
    return TestSupport::ManagedObjects(std::move(objects));
}

struct Attempt {
    bool threw = false;
    Common::Error result;
};

Attempt WalkFailingAllocation(long failingAllocation, DBusMessage* reply,
                              std::vector<StratisPool>& pools) {
    DBusMessageIter iterator;
    dbus_message_iter_init(reply, &iterator);
    Attempt attempt;
    allocationsBeforeFailure = failingAllocation;
    try {
        attempt.result = DuravOd::Impl::ReadManagedObjects(iterator, pools);
    } catch (const std::bad_alloc&) {
        attempt.threw = true;
    }
    allocationsBeforeFailure = -1;
    return attempt;
}

TEST(ConfigurationWalkOutOfMemory, EveryFailedAllocationLeavesTheListAsItWas) {
    auto reply = TestSupport::MakeMessage({SampleObjects(false)});
    std::vector<StratisPool> complete;
    ASSERT_FALSE(WalkFailingAllocation(-1, reply.get(), complete).result.Failed());
    ASSERT_EQ(complete.size(), 4u);

    long failures = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::vector<StratisPool> pools = PreviousList();
        Attempt attempt = WalkFailingAllocation(n, reply.get(), pools);
        if (!attempt.threw) {
            EXPECT_FALSE(attempt.result.Failed());
            EXPECT_EQ(Describe(pools), Describe(complete));
            break;
        }
        ++failures;
        ASSERT_EQ(Describe(pools), Describe(PreviousList()));
    }
    EXPECT_GT(failures, 20);
}

// A reply that fails anyway: whether memory or the reply fails first, the list stays.
TEST(ConfigurationWalkOutOfMemory, AFailingReplyUnderFailedAllocationsLeavesTheList) {
    auto reply = TestSupport::MakeMessage({SampleObjects(true)});
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::vector<StratisPool> pools = PreviousList();
        Attempt attempt = WalkFailingAllocation(n, reply.get(), pools);
        ASSERT_EQ(Describe(pools), Describe(PreviousList()));
        if (!attempt.threw) {
            ASSERT_TRUE(attempt.result.Failed());
            uint32_t code = attempt.result.Head()->code;
            EXPECT_TRUE(code == Common::UnexpectedReply || code == Common::OutOfMemory) << code;
            if (code == Common::UnexpectedReply) {
                EXPECT_EQ(attempt.result.Head()->location.line, 246u);
                break;
            }
        }
    }
}

}  // namespace
