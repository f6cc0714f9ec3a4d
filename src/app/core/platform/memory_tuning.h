#pragma once
// How the C library's allocator hands memory back to the system.
//
// glibc's defaults suit short programs, not one that runs for hours with
// many threads: every thread that allocates under contention may get an
// arena of its own (eight per core), and what a thread frees stays in its
// arena for that thread's next use. Players come and go with their decoder
// threads and the image decoders run on a pool, so a session grew by the
// arenas the threads of each player left behind, though nothing was leaked.
// Big blocks (decoded pictures, the catalogue's lists) past a dynamic
// threshold also stop being mapped on their own and end up in those arenas.
//
// Elsewhere (or under another allocator) these do nothing.

#include <cstddef>

namespace memory {

// Few arenas, and a fixed threshold above which blocks are mapped on their
// own (returned whole when freed). Call once, first thing in main, before
// any thread starts: an arena made before the call stays.
void tuneAllocator();

// The arenas' free pages back to the system now; a few milliseconds on a
// large heap. Safe from any thread.
void releaseFreePages();

// releaseFreePages on a worker thread shortly, once for every call made
// while one is pending: for code that has just freed a lot (images evicted,
// a player gone) and must not wait for it.
void releaseFreePagesSoon();

// How often releaseFreePages ran, for tests.
[[nodiscard]] int releaseCount();

} // namespace memory
