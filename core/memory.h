// memory.h - the library's own allocation calls.
//
// Every allocation of the analysis goes through ZsMalloc / ZsRealloc /
// ZsCalloc, and every release through ZsFree, so that a failure of any of
// them can be injected in tests (the hook below is compiled in only when
// ZEFSEG_ALLOC_HOOK is defined).  A failure is reported by a null return,
// never by an exception.  Standard containers inside the library use
// ZsAllocator, which throws std::bad_alloc on failure; the exports catch it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace zs {

void* ZsMalloc(std::size_t bytes);
void* ZsCalloc(std::size_t count, std::size_t size);
void* ZsRealloc(void* old, std::size_t bytes);
void ZsFree(void* p);

// Typed helpers: allocate n elements of T (uninitialised or zeroed).
// The byte count is computed in size_t, so large pages do not overflow.
template <typename T>
T* ZsAllocArray(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(ZsMalloc(n * sizeof(T)));
}
template <typename T>
T* ZsAllocZeroed(std::size_t n) {
    return static_cast<T*>(ZsCalloc(n, sizeof(T)));
}

template <typename T>
struct ZsAllocator {
    using value_type = T;
    ZsAllocator() noexcept = default;
    template <typename U>
    ZsAllocator(const ZsAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        T* p = ZsAllocArray<T>(n == 0 ? 1 : n);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    void deallocate(T* p, std::size_t) noexcept { ZsFree(p); }
    template <typename U>
    bool operator==(const ZsAllocator<U>&) const noexcept { return true; }
};

template <typename T>
using ZsVector = std::vector<T, ZsAllocator<T>>;

// The number of allocations that have failed since the library was loaded.
// A step that cannot tell a failed allocation from an ordinary outcome
// lets its caller compare this count before and after it.
long AllocationFailures();

#if defined(ZEFSEG_ALLOC_HOOK)
// Test hook: after `allowed` more successful allocations the next one
// fails, and then, until AllocHookReset, every further one (exhaustion) or
// none (a transient failure, as under memory pressure that passes).
// `allocationsMade` counts attempts, `liveBlocks` the blocks handed out and
// not yet freed.
enum class AllocFailure { Exhausted, Transient };
struct AllocHookState {
    bool armed = false;
    AllocFailure mode = AllocFailure::Exhausted;
    long allowed = 0;
    long allocationsMade = 0;
    long liveBlocks = 0;
    long failuresInjected = 0;
};
AllocHookState& AllocHook();
void AllocHookArm(long allowed, AllocFailure mode = AllocFailure::Exhausted);
void AllocHookReset();
#endif

}  // namespace zs
