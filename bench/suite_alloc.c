/* suite_alloc.c - allocation calls that count bytes while watched.
 *
 * The program's own malloc, calloc, realloc, free and the aligned forms
 * take the place of the C library's for the whole process (the dynamic
 * linker finds the executable's first) and forward to glibc's internal
 * entry points, so the allocator itself is unchanged.  Sizes come from
 * malloc_usable_size, the same on allocation and release, so the count
 * includes the allocator's rounding: the memory a call really holds. */
#include "suite_alloc.h"

#include <errno.h>
#include <malloc.h>
#include <stddef.h>

#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
#define SUITE_NO_WATCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUITE_NO_WATCH 1
#endif
#endif

#ifdef SUITE_NO_WATCH

int AllocWatchAvailable(void) { return 0; }
void AllocWatchBegin(void) {}
int64_t AllocWatchEnd(void) { return -1; }
int64_t AllocWatchCount(void) { return -1; }

#else

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* p);

static int watching;
static int64_t level;
static int64_t peak;
static int64_t count;

static void Grow(void* p) {
    if (p == NULL || !__atomic_load_n(&watching, __ATOMIC_RELAXED)) return;
    int64_t now = __atomic_add_fetch(&level, (int64_t)malloc_usable_size(p), __ATOMIC_RELAXED);
    __atomic_add_fetch(&count, 1, __ATOMIC_RELAXED);
    int64_t seen = __atomic_load_n(&peak, __ATOMIC_RELAXED);
    while (now > seen &&
           !__atomic_compare_exchange_n(&peak, &seen, now, 1, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

static void Shrink(void* p) {
    if (p == NULL || !__atomic_load_n(&watching, __ATOMIC_RELAXED)) return;
    __atomic_sub_fetch(&level, (int64_t)malloc_usable_size(p), __ATOMIC_RELAXED);
}

int AllocWatchAvailable(void) { return 1; }

void AllocWatchBegin(void) {
    __atomic_store_n(&level, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&peak, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&count, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&watching, 1, __ATOMIC_SEQ_CST);
}

int64_t AllocWatchEnd(void) {
    __atomic_store_n(&watching, 0, __ATOMIC_SEQ_CST);
    return __atomic_load_n(&peak, __ATOMIC_RELAXED);
}

int64_t AllocWatchCount(void) { return __atomic_load_n(&count, __ATOMIC_RELAXED); }

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    Grow(p);
    return p;
}

void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    Grow(p);
    return p;
}

void* realloc(void* old, size_t size) {
    /* The old block's size is taken before the call, which may free it. */
    const size_t before = old != NULL ? malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, size);
    if (__atomic_load_n(&watching, __ATOMIC_RELAXED) && (p != NULL || size == 0)) {
        if (old != NULL) __atomic_sub_fetch(&level, (int64_t)before, __ATOMIC_RELAXED);
        Grow(p);
    }
    return p;
}

void free(void* p) {
    Shrink(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    Grow(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (p == NULL) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size) { return memalign(4096, size); }

void* pvalloc(size_t size) { return memalign(4096, (size + 4095) & ~(size_t)4095); }

#endif
