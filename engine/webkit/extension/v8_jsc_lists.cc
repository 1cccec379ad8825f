// Lists made into script arrays in one step: the list is written as JSON
// text and JavaScriptCore's own parser makes the whole array. Going through
// the engine's value API instead costs a script value object and several
// calls per entry, which is most of a message's time in the web process.
#include <glib.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cef/cef_v8.h"
#include "engine/webkit/extension/js_strings.h"
#include "engine/webkit/extension/renderer_objects.h"
#include "engine/webkit/gvariant_values.h"

namespace quorvel::renderer {
namespace {

// Longer strings stay out of the text and are set afterwards, so that a
// large message is not copied once more to be parsed.
constexpr size_t kLongestInlineString = 4096;

// An entry the text leaves null and which is set at its place afterwards:
// a number JSON has no form for (NaN, the infinities) or a long string.
struct Deferred {
  std::vector<guint> path;  // indexes from the outer array down to the entry
  const CefListValue* list;  // held by its parent list, itself held by the caller
  size_t index;
};

class ListWriter {
 public:
  void List(const CefListValue& list, int depth) {
    text_ += '[';
    for (size_t i = 0; i < list.GetSize(); ++i) {
      if (i) text_ += ',';
      path_.push_back(static_cast<guint>(i));
      Entry(list, i, depth);
      path_.pop_back();
    }
    text_ += ']';
  }
  const std::string& text() const { return text_; }
  const std::vector<Deferred>& deferred() const { return deferred_; }

 private:
  void Entry(const CefListValue& list, size_t i, int depth) {
    switch (list.GetType(i)) {
      case VTYPE_BOOL: text_ += list.GetBool(i) ? "true" : "false"; return;
      case VTYPE_INT: text_ += std::to_string(list.GetInt(i)); return;
      case VTYPE_DOUBLE: {
        double d = list.GetDouble(i);
        if (!std::isfinite(d)) break;
        // Enough digits to give back the same double; "-0" stays negative.
        char digits[G_ASCII_DTOSTR_BUF_SIZE];
        text_ += g_ascii_dtostr(digits, sizeof digits, d);
        return;
      }
      case VTYPE_STRING: {
        std::string_view s = list.GetStringView(i);
        if (s.size() > kLongestInlineString) break;
        String(s);
        return;
      }
      case VTYPE_LIST:
        if (depth < kMaxListDepth) {
          if (CefRefPtr<CefListValue> nested = list.GetList(i)) {
            List(*nested, depth + 1);
            return;
          }
        }
        text_ += "null";
        return;
      default: text_ += "null"; return;
    }
    deferred_.push_back({path_, &list, i});
    text_ += "null";
  }

  void String(std::string_view s) {
    std::string valid;
    if (!g_utf8_validate_len(s.data(), s.size(), nullptr)) s = valid = webkit::ValidUtf8(s);
    text_ += '"';
    for (char c : s) {
      auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += c;
      } else if (byte < 0x20) {
        static const char kHex[] = "0123456789abcdef";
        text_ += "\\u00";
        text_ += kHex[byte >> 4];
        text_ += kHex[byte & 0xF];
      } else {
        text_ += c;
      }
    }
    text_ += '"';
  }

  std::string text_;
  std::vector<guint> path_;
  std::vector<Deferred> deferred_;
};

JSCValue* DeferredValue(JSCContext* js, const Deferred& d) {
  if (d.list->GetType(d.index) == VTYPE_DOUBLE) return jsc_value_new_number(js, d.list->GetDouble(d.index));
  return NewWholeString(js, d.list->GetStringView(d.index));
}

void SetDeferred(JSCContext* js, JSCValue* array, const Deferred& d) {
  g_autoptr(JSCValue) holder = JSC_VALUE(g_object_ref(array));
  for (size_t k = 0; k + 1 < d.path.size(); ++k) {
    JSCValue* inner = jsc_value_object_get_property_at_index(holder, d.path[k]);
    g_object_unref(holder);
    holder = inner;
  }
  g_autoptr(JSCValue) value = DeferredValue(js, d);
  jsc_value_object_set_property_at_index(holder, d.path.back(), value);
}

}  // namespace
}  // namespace quorvel::renderer

CefRefPtr<CefV8Value> CefV8Value::CreateArrayFromList(CefRefPtr<CefListValue> list) {
  JSCContext* js = quorvel::renderer::CurrentJs();
  if (!js || !list) return nullptr;
  quorvel::renderer::ListWriter writer;
  writer.List(*list, 0);
  g_autoptr(JSCValue) array = jsc_value_new_from_json(js, writer.text().c_str());
  if (!array || jsc_context_get_exception(js)) {
    jsc_context_clear_exception(js);
    return nullptr;
  }
  for (const auto& d : writer.deferred()) quorvel::renderer::SetDeferred(js, array, d);
  return quorvel::renderer::WrapValue(array);
}
