#pragma once
#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC installs no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// The bytes the program has taken from the heap and not given back. The sanitizer's allocator keeps
// malloc's statistics empty and counts its own.
inline qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = ::mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
#endif
}
