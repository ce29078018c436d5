// export_guard.h - keeps exceptions inside the library.
//
// Every export runs its body through GuardedExport: an exception that
// escapes the body (std::bad_alloc from a standard container, say) becomes
// the export's failure code instead of unwinding into the caller.
#pragma once

#include <cstdint>
#include <utility>

namespace zs {

template <typename Body>
int32_t GuardedExport(int32_t failureCode, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failureCode;
    }
}

}  // namespace zs
