/* suite_heap.h - the allocator policy the suite's programs time under.
 *
 * glibc moves its mmap threshold up each time a large block is freed and
 * trims the heap when enough of its top is free, so whether a call's large
 * blocks come as reused heap or as fresh pages (a page fault for every
 * 4 KiB touched, a tenth of the time of a call that allocates tens of MiB)
 * depends on what the process did before.  The programs therefore pick
 * one policy explicitly. */
#ifndef ZEFSEG_SUITE_HEAP_H
#define ZEFSEG_SUITE_HEAP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Warm: blocks up to 32 MiB come from a heap that is never trimmed, as in a
 * process that has been analysing pages for a while.  The timings. */
void HeapUseWarm(void);
/* Fresh: every block above 128 KiB is mapped afresh and returned on free,
 * as in a process's first call.  The resident figures. */
void HeapUseFresh(void);

#ifdef __cplusplus
}
#endif

#endif
