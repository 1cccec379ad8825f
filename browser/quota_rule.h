// How much storage a site may have.
#pragma once

#include <cstdint>

inline constexpr int64_t kQuotaLimit = 20971520;  // 20 MiB

// True for sizes from 0 up to kQuotaLimit bytes; a negative size is no size
// and is refused.
bool IsQuotaGranted(int64_t new_size);
