#pragma once

// Counts heap allocations and lock acquisitions made by the calling thread. The test program
// defines malloc and its family, operator new and delete, and the pthread lock functions itself;
// every call from this program, from the C++ runtime and from a dlopened module reaches those
// definitions first and is counted while a CallCounter on the same thread is alive.

#include <ostream>

namespace realtime
{

struct CallCounts
{
    long allocations = 0;   // malloc, calloc, realloc, the aligned forms, operator new
    long allocatedBytes = 0; // the sizes those calls asked for, added up
    long deallocations = 0; // free and operator delete of a non-null pointer
    long locks = 0;         // pthread mutex, rwlock and spin locks (try and timed forms too), sem_wait

    bool isZero() const noexcept { return allocations == 0 && deallocations == 0 && locks == 0; }
};

inline std::ostream& operator<< (std::ostream& out, const CallCounts& c)
{
    return out << c.allocations << " allocations (" << c.allocatedBytes << " bytes), "
               << c.deallocations << " deallocations, " << c.locks << " locks";
}

class CallCounter
{
public:
    CallCounter() noexcept;
    ~CallCounter();

    CallCounter (const CallCounter&) = delete;
    CallCounter& operator= (const CallCounter&) = delete;

    /** What this thread did since the counter was made; counting stops at the first call. */
    CallCounts stop() noexcept;

private:
    bool running = true;
};

/** Runs f on this thread with counting on, and returns what it did. */
template <typename Function>
CallCounts countCalls (Function&& f)
{
    CallCounter counter;
    f();
    return counter.stop();
}

} // namespace realtime
