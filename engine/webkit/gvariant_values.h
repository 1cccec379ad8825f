// Process-message arguments as GVariants: an array of variants holding
// int32, double, strings as byte strings (they may hold NULs), bool, nested
// arrays, or "maybe" nothing for null. Both directions are bounded by the
// list budget of cef_values.h.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "cef/cef_values.h"

namespace quorvel::webkit {

// Returns a floating reference; null when the list is beyond the budget (a
// list that holds one nested list many times counts each time).
GVariant* ListToVariant(const CefListValue& list);
// Fills target from an array of variants; false, with target empty, when it
// is no such array or beyond the budget.
bool VariantToList(GVariant* variant, CefListValue& target);

// A page message with the origin it concerns, as (aysav); null beyond the budget.
GVariant* PageMessageToVariant(const CefProcessMessage& message, const std::string& origin);
// The message of (aysav), its origin set; null for anything else.
CefRefPtr<CefProcessMessage> PageMessageFromVariant(GVariant* variant);

// Text as valid UTF-8: each byte that starts no valid character becomes
// U+FFFD; NUL characters stay.
std::string ValidUtf8(std::string_view text);
// Bytes of an "ay" value, or the text of an "s" value.
std::string_view BytesOf(GVariant* value);
// A floating "ay" value holding the bytes (no terminating NUL added).
GVariant* BytesVariant(std::string_view bytes);

}  // namespace quorvel::webkit
