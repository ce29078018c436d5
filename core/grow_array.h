// grow_array.h - the library's growable array of plain records.
//
// All process-wide lists live in GrowArrays.  Elements are plain records
// copied bytewise; storage comes from the C heap through ZsMalloc/ZsRealloc
// and a failure to grow is reported by the return value (false or -1) with
// the array left as it was.  Elements beyond `count` hold undefined bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory.h"

namespace zs {

template <typename T>
struct GrowArray {
    static_assert(std::is_trivially_copyable_v<T>, "GrowArray holds plain records");

    int32_t count = 0;            // elements in use
    int32_t capacity = 0;         // elements the storage can hold
    int32_t growBy = 0;           // minimum number added when growing
    int32_t initialCapacity = 0;  // minimum size of the first allocation
    T* items = nullptr;           // null exactly when capacity is 0

    void Init(int32_t initial, int32_t step) {
        count = 0;
        capacity = 0;
        items = nullptr;
        initialCapacity = initial;
        growBy = step;
    }

    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    // Grows the storage to at least n elements (and at least one step).
    bool Reserve(int32_t n) {
        int64_t c = static_cast<int64_t>(capacity) + growBy;
        if (n > c) c = n;
        if (items == nullptr && initialCapacity > c) c = initialCapacity;
        if (c > INT32_MAX) return false;
        void* p = items == nullptr ? ZsMalloc(static_cast<std::size_t>(c) * sizeof(T))
                                   : ZsRealloc(items, static_cast<std::size_t>(c) * sizeof(T));
        if (p == nullptr) return false;
        items = static_cast<T*>(p);
        capacity = static_cast<int32_t>(c);
        return true;
    }

    // Sets the number of elements; added elements are not initialised.
    // Returns n, or -1 when the storage could not grow.
    int32_t SetSize(int32_t n, int32_t newGrowBy = -1) {
        if (newGrowBy != -1) growBy = newGrowBy;
        if (n <= 0) {
            RemoveAll();
            return 0;
        }
        if (n > capacity && !Reserve(n)) return -1;
        count = n;
        return n;
    }

    // Inserts n elements copied from source at index; returns index or -1.
    int32_t InsertAt(int32_t index, const T* source, int32_t n) {
        if (n < 0 || index < 0 || index > count) return -1;
        if (static_cast<int64_t>(count) + n > INT32_MAX) return -1;
        if (count + n > capacity && !Reserve(count + n)) return -1;
        if (index < count)
            std::memmove(static_cast<void*>(items + index + n), items + index,
                         static_cast<std::size_t>(count - index) * sizeof(T));
        if (n > 0) std::memcpy(static_cast<void*>(items + index), source,
                               static_cast<std::size_t>(n) * sizeof(T));
        count += n;
        return index;
    }

    int32_t Append(const T* source, int32_t n) { return InsertAt(count, source, n); }
    int32_t Append(const T& element) { return InsertAt(count, &element, 1); }

    void RemoveAll() {
        ZsFree(items);
        items = nullptr;
        count = 0;
        capacity = 0;
    }

    // Moves every element whose kind differs from key to the front, keeping
    // the order; releases the storage when none is left.
    void RemoveKind(uint8_t key) {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (items[i].kind == key) continue;
            if (kept != i) items[kept] = items[i];
            ++kept;
        }
        count = kept;
        if (count == 0) RemoveAll();
    }
};

}  // namespace zs
