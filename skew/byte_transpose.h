// byte_transpose.h - sixteen vectors of sixteen bytes turned into sixteen
// vectors that each hold one byte position of all of them, for the skew
// folder's bit transpositions.  The 32-byte form does the same in each
// 16-byte half.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ZS_SKEW_BYTE_TRANSPOSE_AVX2 1
#endif

namespace zs {

// Afterwards byte j of v[c] is what byte c of v[j] was.
inline void TransposeBytes(__m128i* v) {
    __m128i a[16], b[16];
    for (int i = 0; i < 8; ++i) {
        a[2 * i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
    }
    for (int g = 0; g < 16; g += 4)
        for (int i = 0; i < 2; ++i) {
            b[g + 2 * i] = _mm_unpacklo_epi16(a[g + i], a[g + i + 2]);
            b[g + 2 * i + 1] = _mm_unpackhi_epi16(a[g + i], a[g + i + 2]);
        }
    for (int g = 0; g < 16; g += 8)
        for (int i = 0; i < 4; ++i) {
            a[g + 2 * i] = _mm_unpacklo_epi32(b[g + i], b[g + i + 4]);
            a[g + 2 * i + 1] = _mm_unpackhi_epi32(b[g + i], b[g + i + 4]);
        }
    for (int i = 0; i < 8; ++i) {
        v[2 * i] = _mm_unpacklo_epi64(a[i], a[i + 8]);
        v[2 * i + 1] = _mm_unpackhi_epi64(a[i], a[i + 8]);
    }
}

#if defined(ZS_SKEW_BYTE_TRANSPOSE_AVX2)
// The same in each 16-byte half of 32-byte vectors.
__attribute__((target("avx2"))) inline void TransposeBytes(__m256i* v) {
    __m256i a[16], b[16];
    for (int i = 0; i < 8; ++i) {
        a[2 * i] = _mm256_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
        a[2 * i + 1] = _mm256_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
    }
    for (int g = 0; g < 16; g += 4)
        for (int i = 0; i < 2; ++i) {
            b[g + 2 * i] = _mm256_unpacklo_epi16(a[g + i], a[g + i + 2]);
            b[g + 2 * i + 1] = _mm256_unpackhi_epi16(a[g + i], a[g + i + 2]);
        }
    for (int g = 0; g < 16; g += 8)
        for (int i = 0; i < 4; ++i) {
            a[g + 2 * i] = _mm256_unpacklo_epi32(b[g + i], b[g + i + 4]);
            a[g + 2 * i + 1] = _mm256_unpackhi_epi32(b[g + i], b[g + i + 4]);
        }
    for (int i = 0; i < 8; ++i) {
        v[2 * i] = _mm256_unpacklo_epi64(a[i], a[i + 8]);
        v[2 * i + 1] = _mm256_unpackhi_epi64(a[i], a[i + 8]);
    }
}
#endif

}  // namespace zs

#endif
