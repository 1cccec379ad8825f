/*
 * Converts between script strings and UTF-8 with the help of a function stored on each JSCContext.
 * PrepareStrings evaluates a small script that captures toWellFormed and Reflect.apply and
 * attaches the resulting function; WholeString looks it up there, and ForgetStrings drops it.
 * NewWholeString goes the other way and needs no preparation.
 */
#include "engine/webkit/extension/js_strings.h"

#include "engine/webkit/gvariant_values.h"

namespace quorvel::renderer {
namespace {

constexpr char kWellFormedKey[] = "qv-well-formed";

// Bound before any page script can replace them.
constexpr char kWellFormed[] =
    "(function (wellFormed, apply) {"
    "  return function (s) { return apply(wellFormed, s, []); };"
    "})(String.prototype.toWellFormed, Reflect.apply)";

}  // namespace

void PrepareStrings(JSCContext* context) {
  JSCValue* well_formed = jsc_context_evaluate(context, kWellFormed, -1);
  jsc_context_clear_exception(context);
  if (!well_formed || !jsc_value_is_function(well_formed)) {
    g_clear_object(&well_formed);
    return;
  }
  // The function refers to its context and the context now holds the function, so neither is freed
  // until ForgetStrings clears the entry.
  g_object_set_data_full(G_OBJECT(context), kWellFormedKey, well_formed, g_object_unref);
}

void ForgetStrings(JSCContext* context) { g_object_set_data(G_OBJECT(context), kWellFormedKey, nullptr); }

std::string WholeString(JSCValue* value) {
  JSCContext* context = jsc_value_get_context(value);
  auto* well_formed = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), kWellFormedKey));
  g_autoptr(JSCValue) whole = nullptr;
  if (well_formed && jsc_value_is_string(value)) {
    whole = jsc_value_function_call(well_formed, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    jsc_context_clear_exception(context);
  }
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(whole && jsc_value_is_string(whole) ? whole : value);
  jsc_context_clear_exception(context);
  if (!bytes) return {};
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data ? data : "", size);
}

JSCValue* NewWholeString(JSCContext* context, std::string_view text) {
  // JavaScriptCore makes an empty string of anything but valid UTF-8.
  std::string valid;
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) text = valid = webkit::ValidUtf8(text);
  // The bytes borrow text without copying it. When text was repaired it views valid, which is
  // declared earlier and so outlives them.
  g_autoptr(GBytes) bytes = g_bytes_new_static(text.data(), text.size());
  return jsc_value_new_string_from_bytes(context, bytes);
}

}  // namespace quorvel::renderer
