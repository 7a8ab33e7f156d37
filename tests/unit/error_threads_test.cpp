// SPDX-License-Identifier: MIT
// Error chains shared between threads: handles are copied, assigned and destroyed everywhere
// at once, and SetCause on a shared head copies it instead of writing into it. Meant to run
// under ThreadSanitizer too (the suite name selects it).
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <thread>
#include <vector>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"

namespace {

using Common::Error;

constexpr int ThreadCount = 8;
constexpr int Rounds = 5000;

std::atomic<int> destroyedRecords{0};

void CountedDestroy(Common::ErrorInfo* record) {
    destroyedRecords.fetch_add(1);
    Common::BasicKind.Destroy(record);
}

class ErrorThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        destroyedRecords = 0;
        countedKind_ = Common::BasicKind;
        countedKind_.Destroy = CountedDestroy;
    }

    Error Counted(uint32_t code) {
        Error error = Common::MakeError(code, DuravOd::Impl::ClientLocation("DestroyPool", 530));
        const_cast<Common::ErrorInfo*>(error.Head())->kind = &countedKind_;
        return error;
    }

    // Head code 1 with causes 2 and 3.
    Error Chain() {
        Error chain = Counted(3);
        for (uint32_t code : {2u, 1u}) {
            Error wrapper = Counted(code);
            Common::SetCause(wrapper, chain);
            chain = wrapper;
        }
        return chain;
    }

    template <typename Work>
    static void RunTogether(Work work) {
        std::latch start(ThreadCount);
        std::vector<std::thread> threads;
        for (int index = 0; index < ThreadCount; ++index) {
            threads.emplace_back([&, index] {
                start.arrive_and_wait();
                work(index);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    Common::ErrorInfoKind countedKind_{};
};

TEST_F(ErrorThreads, CopiesAssignmentsAndDestructionsKeepTheCountExact) {
    Error shared = Chain();
    RunTogether([&](int) {
        for (int round = 0; round < Rounds; ++round) {
            Error copy = shared;
            Error other;
            other = copy;
            Error& alias = other;
            other = alias;
            EXPECT_TRUE(other.Failed());
            copy = Common::SuccessError;
        }
    });
    EXPECT_EQ(destroyedRecords.load(), 0);
    EXPECT_EQ(shared.Head()->refcount, 1u);
    shared = Common::SuccessError;
    EXPECT_EQ(destroyedRecords.load(), 3);
}

TEST_F(ErrorThreads, LastOwnerOnAnyThreadFreesTheChainOnce) {
    constexpr int Chains = 200;
    std::vector<std::vector<Error>> owners;
    for (int chain = 0; chain < Chains; ++chain) {
        owners.emplace_back(ThreadCount, Chain());
    }
    std::barrier together(ThreadCount);
    RunTogether([&](int index) {
        for (std::vector<Error>& chainOwners : owners) {
            together.arrive_and_wait();
            chainOwners[index] = Common::SuccessError;
        }
    });
    EXPECT_EQ(destroyedRecords.load(), Chains * 3);
}

TEST_F(ErrorThreads, SetCauseOnASharedWrapperNeverChangesIt) {
    Error wrapper = Chain();
    const Common::ErrorInfo* sharedHead = wrapper.Head();
    const Common::ErrorInfo* sharedCause = sharedHead->cause;
    RunTogether([&](int index) {
        for (int round = 0; round < Rounds / 10; ++round) {
            Error mine = wrapper;
            Error cause = Counted(100 + index);
            Common::SetCause(mine, cause);
            EXPECT_NE(mine.Head(), sharedHead);
            EXPECT_EQ(mine.Head()->cause, cause.Head());
            EXPECT_EQ(sharedHead->cause, sharedCause);
        }
    });
    EXPECT_EQ(wrapper.Head(), sharedHead);
    EXPECT_EQ(wrapper.Head()->refcount, 1u);
    int copiesAndCauses = ThreadCount * (Rounds / 10) * 2;
    EXPECT_EQ(destroyedRecords.load(), copiesAndCauses);
}

}  // namespace
