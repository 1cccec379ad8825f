// Process-message arguments as GVariants: an array of variants holding
// int32, double, string, bool, nested arrays, or "maybe" nothing for null.
#pragma once

#include <glib.h>

#include "cef/cef_values.h"

namespace quorvel::webkit {

// Returns a floating reference.
GVariant* ListToVariant(const CefListValue& list);
// Anything that is not an array of variants gives an empty list.
CefRefPtr<CefListValue> VariantToList(GVariant* variant);

}  // namespace quorvel::webkit
