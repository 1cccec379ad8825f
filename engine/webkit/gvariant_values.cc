#include "engine/webkit/gvariant_values.h"

namespace quorvel::webkit {

namespace {

GVariant* EntryToVariant(const CefListValue& list, size_t i, int depth);

// Lists nested deeper than kMaxListDepth become null entries.
GVariant* ListToVariantAt(const CefListValue& list, int depth) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i < list.GetSize(); ++i) g_variant_builder_add(&builder, "v", EntryToVariant(list, i, depth));
  return g_variant_builder_end(&builder);
}

GVariant* EntryToVariant(const CefListValue& list, size_t i, int depth) {
  switch (list.GetType(i)) {
    case VTYPE_BOOL: return g_variant_new_boolean(list.GetBool(i));
    case VTYPE_INT: return g_variant_new_int32(list.GetInt(i));
    case VTYPE_DOUBLE: return g_variant_new_double(list.GetDouble(i));
    case VTYPE_STRING: {
      // GVariant strings must be valid UTF-8 without NULs.
      std::string s = list.GetString(i);
      g_autofree char* valid = g_utf8_make_valid(s.c_str(), -1);
      return g_variant_new_string(valid);
    }
    case VTYPE_LIST:
      if (depth < kMaxListDepth) {
        if (CefRefPtr<CefListValue> nested = list.GetList(i)) return ListToVariantAt(*nested, depth + 1);
      }
      break;
    default: break;
  }
  return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
}

void FillList(CefListValue& list, GVariant* array, int depth) {
  gsize n = g_variant_n_children(array);
  list.SetSize(n);
  for (gsize i = 0; i < n; ++i) {
    g_autoptr(GVariant) boxed = g_variant_get_child_value(array, i);
    g_autoptr(GVariant) v = g_variant_get_variant(boxed);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) {
      list.SetBool(i, g_variant_get_boolean(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) {
      list.SetInt(i, g_variant_get_int32(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) {
      list.SetDouble(i, g_variant_get_double(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) {
      list.SetString(i, g_variant_get_string(v, nullptr));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE("av")) && depth < kMaxListDepth) {
      CefRefPtr<CefListValue> nested = CefListValue::Create();
      FillList(*nested, v, depth + 1);
      list.SetList(i, nested);
    } else {
      list.SetNull(i);
    }
  }
}

}  // namespace

GVariant* ListToVariant(const CefListValue& list) { return ListToVariantAt(list, 0); }

void VariantToList(GVariant* variant, CefListValue& target) {
  target.Clear();
  if (variant && g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) FillList(target, variant, 0);
}

}  // namespace quorvel::webkit
