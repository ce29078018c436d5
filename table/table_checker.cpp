// table_checker.cpp - placeholder: every block is undecided.
#include "table/table.h"

namespace zs {
int32_t CTableChecker::Check(const uint8_t* const*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t) {
    return 2;
}
}  // namespace zs
