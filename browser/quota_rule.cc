/*
 * Checks a size against inclusive bounds: 20971520 passes, 20971521 fails.
 */
#include "browser/quota_rule.h"

bool IsQuotaGranted(int64_t new_size) { return new_size >= 0 && new_size <= kQuotaLimit; }
