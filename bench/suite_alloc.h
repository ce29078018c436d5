/* suite_alloc.h - peak working memory of one library call.  The suite
 * program replaces the C library's allocation calls with thin wrappers that
 * add up the bytes of the blocks live between AllocWatchBegin and
 * AllocWatchEnd, whoever allocates them (the library's own calls and
 * anything of the C++ runtime they use), and keep the high-water mark. */
#ifndef ZEFSEG_SUITE_ALLOC_H
#define ZEFSEG_SUITE_ALLOC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the allocation calls are watched in this build (0 under the
 * sanitizers, which bring allocators of their own). */
int AllocWatchAvailable(void);
/* Starts watching: the level of live bytes is taken as 0 here. */
void AllocWatchBegin(void);
/* Stops watching and returns the highest level reached since
 * AllocWatchBegin, in bytes.  Blocks freed during the watch that were
 * allocated before it lower the level. */
int64_t AllocWatchEnd(void);
/* Number of allocations made during the last watch. */
int64_t AllocWatchCount(void);

#ifdef __cplusplus
}
#endif

#endif
