// seed_writer.h - writes fuzzer inputs that decode to chosen values.
//
// FuzzedDataProvider takes integers and booleans from the end of the input,
// most significant byte first, so a seed is built in the order the target
// consumes it and then reversed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zsfuzz {

class SeedWriter {
public:
    // A value in [min, max], as ConsumeIntegralInRange reads it.
    void Put(int64_t min, int64_t max, int64_t value) {
        const uint64_t range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
        const uint64_t v = static_cast<uint64_t>(value) - static_cast<uint64_t>(min);
        int bytes = 0;
        while (bytes < 8 && (range >> (8 * bytes)) > 0) ++bytes;
        for (int i = bytes - 1; i >= 0; --i) consumed_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void PutBool(bool b) { Put(0, 255, b ? 1 : 0); }
    void PutByte(uint8_t b) { consumed_.push_back(b); }
    void PutInt32(int32_t v) { Put(INT32_MIN, INT32_MAX, v); }
    void PutUint32(uint32_t v) { Put(0, UINT32_MAX, v); }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(consumed_.rbegin(), consumed_.rend());
        return out;
    }

private:
    std::vector<uint8_t> consumed_;
};

}  // namespace zsfuzz
