// Process-message arguments as GVariants: an array of variants holding
// int32, double, string, bool, nested arrays, or "maybe" nothing for null.
#pragma once

#include <glib.h>

#include "cef/cef_values.h"

namespace quorvel::webkit {

// Returns a floating reference.
GVariant* ListToVariant(const CefListValue& list);
// Fills target from an array of variants; anything else leaves it empty.
void VariantToList(GVariant* variant, CefListValue& target);

}  // namespace quorvel::webkit
