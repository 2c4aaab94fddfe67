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
    auto before = std::make_unique<int>(1); // outside any scope: not counted

    tvo::test::AllocationScope scope;
    EXPECT_EQ(scope.allocations(), 0u);

    auto vector = std::make_unique<std::vector<double>>(64);
    EXPECT_GE(scope.allocations(), 2u);

    const auto afterNew = scope.allocations();
    void* volatile raw = std::malloc(16);
    std::free(raw);
    if (tvo::test::mallocIsCounted())
        EXPECT_EQ(scope.allocations(), afterNew + 1);

    const auto locksBefore = scope.locks();
    {
        std::lock_guard lock(mutex);
    }
    const auto locksAfter = scope.locks();
#if !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(locksAfter, locksBefore + 1);
#endif
}
} // namespace
