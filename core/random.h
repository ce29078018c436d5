// random.h - the pseudo-random sequence used to sample page windows.
//
// The sequence is that of the 32-bit Windows C runtime's srand/rand, so that
// a page is sampled at the same places, and gives the same angle, on every
// platform.  Each detection re-seeds it with 0.
#pragma once

#include <cstdint>

namespace zs {

class WindowsRand {
public:
    explicit WindowsRand(uint32_t seed = 0) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    // Next value in 0 .. 32767.
    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_;
};

}  // namespace zs
