#include "core/platform/memory_tuning.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace memory {

namespace {

// Two arenas: the UI thread's and one the workers share. Contention costs
// little here, since each thread's small blocks come from its own cache
// first; every further arena was memory that only its thread could reuse.
constexpr int kArenas = 2;
// A poster as the grids draw it is about 200 KiB, a video frame far more:
// blocks from this size on are mapped on their own and return to the
// system the moment they are freed, whatever thread freed them.
constexpr int kMapFrom = 128 * 1024;
// Free memory at the top of the main heap is given back past this much.
constexpr int kTrimFrom = 1024 * 1024;
// Calls within this much of a pending release are served by it.
constexpr auto kReleaseDelay = std::chrono::milliseconds(200);

std::atomic<bool> pending{false};
std::atomic<int> releases{0};

} // namespace

void tuneAllocator()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, kArenas);
    // Setting either of these also stops glibc from raising them as big
    // blocks are freed, which is what kept pictures out of their own maps.
    mallopt(M_MMAP_THRESHOLD, kMapFrom);
    mallopt(M_TRIM_THRESHOLD, kTrimFrom);
#endif
}

void releaseFreePages()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    releases.fetch_add(1, std::memory_order_relaxed);
}

void releaseFreePagesSoon()
{
    if (pending.exchange(true))
        return;
    // A thread of its own rather than a pool's: the release takes the
    // arenas' locks in turn and must never wait behind decoding work.
    try {
        std::thread([] {
            std::this_thread::sleep_for(kReleaseDelay);
            pending.store(false);
            releaseFreePages();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the memory stays with the allocator this time.
        pending.store(false);
    }
}

int releaseCount()
{
    return releases.load(std::memory_order_relaxed);
}

} // namespace memory
