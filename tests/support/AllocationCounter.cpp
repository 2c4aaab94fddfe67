/*
 * Counts heap allocations and mutex lock calls per thread while an AllocationScope is open, and
 * can make operator new fail on demand, by replacing every global operator new and delete and,
 * outside sanitizer builds, the malloc family and pthread_mutex_lock. All state is thread_local:
 * running totals that never reset, a nesting depth that switches counting on, and a failure
 * allowance. Scopes record the totals when they open and report the difference. When malloc is
 * replaced, operator new reaches it through std::malloc or std::aligned_alloc, so each new is
 * counted there exactly once.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

// The sanitizers own malloc (and ThreadSanitizer the mutex functions): there
// only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TVO_COUNT_MALLOC 0
#else
#define TVO_COUNT_MALLOC 1
#endif

#if defined(__SANITIZE_THREAD__)
#define TVO_COUNT_LOCKS 0
#else
#define TVO_COUNT_LOCKS 1
#endif

namespace
{
// Number of AllocationScopes open on this thread; nested scopes all see the same totals, each
// reporting its own difference.
thread_local int countingDepth = 0;
thread_local std::size_t threadAllocations = 0;
thread_local std::size_t threadLocks = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++threadAllocations;
}

// Set by AllocationFailure: failureSucceeded counts the calls of operator new allowed since
// arming, up to failureAllowance.
thread_local bool failureArmed = false;
thread_local std::size_t failureAllowance = 0;
thread_local std::size_t failureSucceeded = 0;

// False when an AllocationFailure scope has used up its allowance.
inline bool newMaySucceed() noexcept
{
    if (!failureArmed)
        return true;
    // With an allowance of 2, the first two calls raise failureSucceeded to 1 and 2; the third
    // finds 2 == 2 and fails, as does every later call. An allowance of 0 fails the first call.
    if (failureSucceeded == failureAllowance)
        return false;
    ++failureSucceeded;
    return true;
}

// With malloc replaced below, operator new is counted there, once.
inline void noteNewAllocation() noexcept
{
    // Zero only in sanitizer builds, where malloc is not replaced and new must count itself.
    if (TVO_COUNT_MALLOC == 0)
        noteAllocation();
}

void* allocateOrThrow(std::size_t size)
{
    // The failure check comes first, so a refused call is neither counted as an allocation nor
    // passed to malloc.
    if (!newMaySucceed())
        throw std::bad_alloc();
    noteNewAllocation();
    // operator new must return a non-null pointer even for zero bytes, so a request for 0 asks
    // malloc for 1.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    if (!newMaySucceed())
        throw std::bad_alloc();
    noteNewAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    // std::aligned_alloc wants a size that is a multiple of the alignment: size 10 with alignment
    // 16 rounds to (10 + 15) / 16 * 16 = 16, and size 0 falls back to one alignment unit.
    const auto rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace tvo::test
{
// The totals are captured before the depth rises, so the scope's own construction adds nothing.
AllocationScope::AllocationScope() noexcept
    : allocationsAtStart(threadAllocations), locksAtStart(threadLocks)
{
    ++countingDepth;
}

AllocationScope::~AllocationScope()
{
    --countingDepth;
}

std::size_t AllocationScope::allocations() const noexcept
{
    return threadAllocations - allocationsAtStart;
}

std::size_t AllocationScope::locks() const noexcept
{
    return threadLocks - locksAtStart;
}

AllocationFailure::AllocationFailure(std::size_t allowed) noexcept
{
    // Arming resets the success count; the destructor only disarms, so allocations() still reports
    // the last scope's count afterwards.
    failureArmed = true;
    failureAllowance = allowed;
    failureSucceeded = 0;
}

AllocationFailure::~AllocationFailure()
{
    failureArmed = false;
}

std::size_t AllocationFailure::allocations() const noexcept
{
    return failureSucceeded;
}

bool mallocIsCounted() noexcept
{
    return TVO_COUNT_MALLOC != 0;
}

bool locksAreCounted() noexcept
{
    return TVO_COUNT_LOCKS != 0;
}
} // namespace tvo::test

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms reuse the throwing path and turn its bad_alloc, whether from an exhausted
    // allowance or from malloc, into nullptr.
    try { return allocateOrThrow(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow(size, alignment); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow(size, alignment); } catch (...) { return nullptr; }
}

// Every form of new gets its memory from malloc or aligned_alloc, so every form of delete releases
// it with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#if TVO_COUNT_MALLOC
extern "C"
{
// glibc's own allocator entry points: the replacements forward to these rather than to malloc and
// friends, which would call themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    // Every realloc call counts as one allocation, whatever size it asks for.
    noteAllocation();
    return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // *result is written only on success.
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}
}
#endif

#if TVO_COUNT_LOCKS
namespace
{
using LockFunction = int (*)(pthread_mutex_t*);
// Cached address of the pthread_mutex_lock that this replacement hides, found with RTLD_NEXT;
// atomic because several threads may reach their first lock together, and each would store the
// result of the same lookup.
std::atomic<LockFunction> nextMutexLock { nullptr };

LockFunction resolveNextMutexLock() noexcept
{
    auto next = nextMutexLock.load(std::memory_order_acquire);
    if (next == nullptr)
    {
        next = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        nextMutexLock.store(next, std::memory_order_release);
    }
    return next;
}

// Forces the lookup during static initialization, before any test opens a scope.
[[maybe_unused]] const LockFunction resolvedAtStartUp = resolveNextMutexLock();
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // Each call counts while a scope is open, whether or not the mutex was contended.
    if (countingDepth > 0)
        ++threadLocks;
    return resolveNextMutexLock()(mutex);
}
#endif
