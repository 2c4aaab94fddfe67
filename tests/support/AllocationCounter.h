#pragma once

// Counts heap allocations and mutex locks made by the current thread while a
// scope is open. The test binaries replace the global allocation functions and
// pthread_mutex_lock, so every path (operator new, malloc, std::mutex) is seen.
//
//     tvo::test::AllocationScope scope;
//     engine.process(...);
//     EXPECT_EQ(scope.allocations(), 0u);
//     EXPECT_EQ(scope.locks(), 0u);

#include <cstddef>

namespace tvo::test
{

class AllocationScope
{
public:
    AllocationScope() noexcept;
    ~AllocationScope();

    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    std::size_t allocations() const noexcept;
    std::size_t locks() const noexcept;

private:
    std::size_t allocationsAtStart;
    std::size_t locksAtStart;
};

// Makes operator new on the current thread throw std::bad_alloc once
// `allowed` allocations have succeeded while the scope is open, to reach the
// failure paths of a preparation. Scopes do not nest.
class AllocationFailure
{
public:
    explicit AllocationFailure(std::size_t allowed) noexcept;
    ~AllocationFailure();

    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Calls of operator new that succeeded inside the scope.
    std::size_t allocations() const noexcept;
};

// False in sanitizer builds, where the sanitizer owns malloc: only operator
// new is counted there (and under ThreadSanitizer no locks at all).
bool mallocIsCounted() noexcept;
bool locksAreCounted() noexcept;

} // namespace tvo::test
