// memory.cpp - allocation calls with an optional failure hook for tests.
#include "core/memory.h"

#include <cstdlib>

namespace zs {

namespace {
// Grows by one for each null result of the three allocating calls, injected failures included;
// nothing here resets it.
long gFailures = 0;

void* Counted(void* p) {
    if (p == nullptr) ++gFailures;
    return p;
}
}  // namespace

long AllocationFailures() { return gFailures; }

#if defined(ZEFSEG_ALLOC_HOOK)
AllocHookState& AllocHook() {
    static AllocHookState state;
    return state;
}

// With allowed = 2, the next two allocations reach the heap and the third fails. liveBlocks is
// kept, since blocks allocated earlier may still be freed later.
void AllocHookArm(long allowed, AllocFailure mode) {
    AllocHook().armed = true;
    AllocHook().mode = mode;
    AllocHook().allowed = allowed;
    AllocHook().allocationsMade = 0;
    AllocHook().failuresInjected = 0;
}

void AllocHookReset() {
    AllocHook().armed = false;
    AllocHook().allowed = 0;
}

namespace {
// True when this allocation is to fail.
bool InjectFailure() {
    AllocHookState& h = AllocHook();
    ++h.allocationsMade;
    if (!h.armed) return false;
    if (h.allowed > 0) {
        --h.allowed;
        return false;
    }
    // A transient failure happens once per arming; in another mode allowed stays 0, so each
    // further call fails too.
    if (h.mode == AllocFailure::Transient && h.failuresInjected > 0) return false;
    ++h.failuresInjected;
    return true;
}
}  // namespace

void* ZsMalloc(std::size_t bytes) {
    if (InjectFailure()) return Counted(nullptr);
    // malloc(0) may return null, so one byte is requested to keep null meaning failure.
    void* p = Counted(std::malloc(bytes == 0 ? 1 : bytes));
    if (p != nullptr) ++AllocHook().liveBlocks;
    return p;
}

void* ZsCalloc(std::size_t count, std::size_t size) {
    if (InjectFailure()) return Counted(nullptr);
    void* p = Counted(std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size));
    if (p != nullptr) ++AllocHook().liveBlocks;
    return p;
}

void* ZsRealloc(void* old, std::size_t bytes) {
    // Returning before realloc leaves the old block intact, as GrowArray::Reserve needs to keep
    // its array on failure.
    if (InjectFailure()) return Counted(nullptr);
    void* p = Counted(std::realloc(old, bytes == 0 ? 1 : bytes));
    // Resizing an existing block leaves the number of live blocks unchanged.
    if (p != nullptr && old == nullptr) ++AllocHook().liveBlocks;
    return p;
}

void ZsFree(void* p) {
    if (p != nullptr) --AllocHook().liveBlocks;
    std::free(p);
}
#else
void* ZsMalloc(std::size_t bytes) { return Counted(std::malloc(bytes == 0 ? 1 : bytes)); }

void* ZsCalloc(std::size_t count, std::size_t size) {
    return Counted(std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size));
}

// A size of 0 could make realloc free the old block and return null, which callers would read as
// failure.
void* ZsRealloc(void* old, std::size_t bytes) {
    return Counted(std::realloc(old, bytes == 0 ? 1 : bytes));
}

void ZsFree(void* p) { std::free(p); }
#endif

}  // namespace zs
