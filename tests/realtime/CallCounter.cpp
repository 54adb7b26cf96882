/*
 * Replaces the C allocation functions, operator new and delete, and the pthread lock and
 * semaphore-wait functions with definitions that first bump thread-local counters and then forward
 * to the C library. Allocation calls go straight to glibc's __libc_ entry points. Lock calls go to
 * the next definition, which is found through dlsym and cached. A CallCounter zeroes the counters
 * and turns counting on for the thread that builds it. Its stop, or its destructor, turns counting
 * off and returns the totals, so only that thread's calls in between are recorded.
 */
#include "CallCounter.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

// glibc's own allocator under its internal names, so that the definitions below need no dlsym.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);
}

namespace
{
    // Plain thread_local integers: constant-initialised, so reading them allocates nothing.
    thread_local bool counting = false;
    // Only the CallCounter constructor resets these, so the totals keep growing until the next
    // counter on this thread is made.
    thread_local long allocations = 0, allocatedBytes = 0, deallocations = 0, locks = 0;

    inline void noteAllocation (std::size_t size) noexcept
    {
        if (counting)
        {
            ++allocations;
            allocatedBytes += static_cast<long> (size);
        }
    }

    inline void noteDeallocation (const void* p) noexcept
    {
        // A null pointer is ignored, so free(nullptr) and deleting null add nothing.
        if (counting && p != nullptr)
            ++deallocations;
    }

    inline void noteLock() noexcept
    {
        if (counting)
            ++locks;
    }

    // The next definition of a function after this program's, that is the C library's. Found on
    // first use (dlsym does not take a lock through these functions) and kept.
    template <typename Function>
    Function next (std::atomic<Function>& slot, const char* name) noexcept
    {
        auto f = slot.load (std::memory_order_acquire);

        // Two threads arriving at once may both look the function up; each stores the same
        // address, so the later store changes nothing.
        if (f == nullptr)
        {
            f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            slot.store (f, std::memory_order_release);
        }

        return f;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using TimedMutexFunction = int (*) (pthread_mutex_t*, const struct timespec*);
    using RwlockFunction = int (*) (pthread_rwlock_t*);
    using SpinFunction = int (*) (pthread_spinlock_t*);
    using SemaphoreFunction = int (*) (sem_t*);
    using TimedSemaphoreFunction = int (*) (sem_t*, const struct timespec*);

    // Each expansion gives its function its own static slot; std::atomic's constexpr constructor
    // makes it constant-initialised, so first entry runs no guard.
    #define REALTIME_NEXT(type, name) \
        static std::atomic<type> slot { nullptr }; \
        const auto real = next (slot, #name)
}

namespace realtime
{

CallCounter::CallCounter() noexcept
{
    // Zeroed before counting starts, so the totals cover only what follows; a second counter on
    // the same thread restarts them.
    allocations = allocatedBytes = deallocations = locks = 0;
    counting = true;
}

CallCounter::~CallCounter()
{
    stop();
}

CallCounts CallCounter::stop() noexcept
{
    // running makes stop idempotent: the destructor's call after an explicit stop changes nothing
    // and returns the same totals.
    if (running)
    {
        counting = false;
        running = false;
    }

    return { allocations, allocatedBytes, deallocations, locks };
}

} // namespace realtime

//==============================================================================
extern "C"
{

void* malloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // The new size is counted, so a realloc that shrinks a block still counts as one allocation of
    // its new size.
    noteAllocation (size);
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, std::size_t count, std::size_t size)
{
    // Counted before the overflow check, so a refused request still shows up as an allocation.
    noteAllocation (count * size);

    // Example on a 64-bit target: count 2^62 and size 8 exceed SIZE_MAX / 8, so errno becomes
    // ENOMEM and nothing is allocated.
    if (size != 0 && count > SIZE_MAX / size)
    {
        errno = ENOMEM;
        return nullptr;
    }

    return __libc_realloc (p, count * size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    // Served by memalign, which takes the same arguments in the same order.
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation (size);

    // The alignment must be a power of two no smaller than a pointer: on 64-bit, 16 passes, 4
    // fails the size test, and 12 fails because 12 & 11 is 8.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = __libc_memalign (alignment, size);

    // *result is written only on success; both error returns leave it untouched.
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* valloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_pvalloc (size);
}

void free (void* p)
{
    noteDeallocation (p);
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    // Counted before forwarding, so every attempt counts, whether or not it succeeds; the try and
    // timed forms below follow the same pattern.
    noteLock();
    REALTIME_NEXT (MutexFunction, pthread_mutex_lock);
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock();
    REALTIME_NEXT (MutexFunction, pthread_mutex_trylock);
    return real (m);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    noteLock();
    REALTIME_NEXT (TimedMutexFunction, pthread_mutex_timedlock);
    return real (m, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock();
    REALTIME_NEXT (RwlockFunction, pthread_rwlock_rdlock);
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock();
    REALTIME_NEXT (RwlockFunction, pthread_rwlock_wrlock);
    return real (l);
}

int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
{
    noteLock();
    REALTIME_NEXT (RwlockFunction, pthread_rwlock_tryrdlock);
    return real (l);
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
{
    noteLock();
    REALTIME_NEXT (RwlockFunction, pthread_rwlock_trywrlock);
    return real (l);
}

int pthread_spin_lock (pthread_spinlock_t* l)
{
    noteLock();
    REALTIME_NEXT (SpinFunction, pthread_spin_lock);
    return real (l);
}

int pthread_spin_trylock (pthread_spinlock_t* l)
{
    noteLock();
    REALTIME_NEXT (SpinFunction, pthread_spin_trylock);
    return real (l);
}

// Semaphore waits are counted as lock acquisitions through the same pattern.
int sem_wait (sem_t* s)
{
    noteLock();
    REALTIME_NEXT (SemaphoreFunction, sem_wait);
    return real (s);
}

int sem_timedwait (sem_t* s, const struct timespec* t)
{
    noteLock();
    REALTIME_NEXT (TimedSemaphoreFunction, sem_timedwait);
    return real (s, t);
}

} // extern "C"

//==============================================================================
// operator new and delete on top of the counted malloc and free.
namespace
{
    void* allocateOrThrow (std::size_t size)
    {
        // A zero-size request asks malloc for one byte so that each new returns a distinct
        // non-null pointer; the call goes through the counting malloc above.
        if (void* p = malloc (size != 0 ? size : 1))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        void* p = nullptr;

        // Any non-zero result, EINVAL for a bad alignment as well as ENOMEM, becomes
        // std::bad_alloc.
        if (posix_memalign (&p, static_cast<std::size_t> (alignment), size != 0 ? size : 1) == 0)
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
// The nothrow forms return malloc's null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size != 0 ? size : 1); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size != 0 ? size : 1); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

// Every delete form goes to the counting free and ignores its size and alignment arguments; memory
// from posix_memalign is released by free as well.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
