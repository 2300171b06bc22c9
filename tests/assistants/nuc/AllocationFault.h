#pragma once
// Short memory for a test: while an AllocationFault lives, every operator new of `from` bytes or
// more throws std::bad_alloc; smaller ones are served. Only in test programs that link
// AllocationFault.cpp, which replaces the global operator new and delete for this.

#include <cstddef>

class AllocationFault
{
public:
    explicit AllocationFault(std::size_t from);
    ~AllocationFault();
    AllocationFault(const AllocationFault&) = delete;
    AllocationFault& operator=(const AllocationFault&) = delete;
};
