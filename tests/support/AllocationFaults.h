#pragma once
#include <cstddef>

// Makes one allocation of this thread fail: the executable's operator new throws
// std::bad_alloc on the nth allocation from now (0 is the next one), once. Other threads
// allocate as usual. The fault is withdrawn when the scope ends.
class ScopedAllocationFault {
public:
    explicit ScopedAllocationFault(std::size_t nth);
    ~ScopedAllocationFault();
    ScopedAllocationFault(const ScopedAllocationFault&) = delete;
    ScopedAllocationFault& operator=(const ScopedAllocationFault&) = delete;

    // Whether the armed allocation was reached and refused.
    bool Fired() const;
};
