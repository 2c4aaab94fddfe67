/*
 * Checks the counter behind the zero-allocation tests. Allocations by new count only inside an
 * AllocationScope, and malloc and mutex locks count where the build reports it can see them.
 */
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// The zero-allocation assertions elsewhere are only as good as the counter.
TEST(AllocationCounter, SeesNewMallocAndMutexLocksOnlyInsideItsScope)
{
    std::mutex mutex;
    const auto before = std::make_unique<int>(1); // outside any scope: not counted
    EXPECT_NE(before, nullptr);

    tvo::test::AllocationScope scope;
    EXPECT_EQ(scope.allocations(), 0u);

    const auto vector = std::make_unique<std::vector<double>>(64);
    EXPECT_EQ(vector->size(), 64u);
    // The vector object and its 64 doubles are separate allocations.
    EXPECT_GE(scope.allocations(), 2u);

    const auto afterNew = scope.allocations();
    // volatile keeps the malloc and free pair from being optimised away.
    void* volatile raw = std::malloc(16);
    std::free(raw);
    if (tvo::test::mallocIsCounted())
    {
        EXPECT_EQ(scope.allocations(), afterNew + 1);
    }

    const auto locksBefore = scope.locks();
    {
        std::lock_guard lock(mutex);
    }
    if (tvo::test::locksAreCounted())
    {
        EXPECT_EQ(scope.locks(), locksBefore + 1);
    }
}
} // namespace
