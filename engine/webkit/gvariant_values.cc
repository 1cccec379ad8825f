/*
 * Turns lists and process messages into GVariants and back. A list becomes an array of boxed
 * values, with strings as byte arrays so that NULs inside them survive, and a message becomes a
 * tuple of name, origin and argument list. Each conversion of a list creates one ListBudget, which
 * all its nested lists share; when the budget refuses, the whole conversion fails. Too deep
 * nesting or an unsupported type, in contrast, costs only that entry, which becomes null. List
 * strings are checked as UTF-8 in both directions.
 */
#include "engine/webkit/gvariant_values.h"

#include <cstring>

namespace quorvel::webkit {

namespace {

// A nullptr result means that the budget refused; an entry that is merely null comes back as
// Null().
GVariant* EntryToVariant(const CefListValue& list, size_t i, int depth, ListBudget& budget);

// Lists nested deeper than kMaxListDepth become null entries.
GVariant* ListToVariantAt(const CefListValue& list, int depth, ListBudget& budget) {
  // The entries are charged before any is built, and string bytes later, one string at a time.
  if (!budget.Take(list.GetSize(), 0)) return nullptr;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i < list.GetSize(); ++i) {
    GVariant* entry = EntryToVariant(list, i, depth, budget);
    if (!entry) {
      // Releases the entries added so far. The nullptr then passes up through each enclosing list.
      g_variant_builder_clear(&builder);
      return nullptr;
    }
    g_variant_builder_add(&builder, "v", entry);
  }
  return g_variant_builder_end(&builder);
}

// An empty maybe matches none of the types FillList tests for, so it is read back as a null entry.
GVariant* Null() { return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr); }

GVariant* EntryToVariant(const CefListValue& list, size_t i, int depth, ListBudget& budget) {
  switch (list.GetType(i)) {
    case VTYPE_BOOL: return g_variant_new_boolean(list.GetBool(i));
    case VTYPE_INT: return g_variant_new_int32(list.GetInt(i));
    case VTYPE_DOUBLE: return g_variant_new_double(list.GetDouble(i));
    case VTYPE_STRING: {
      std::string_view s = list.GetStringView(i);
      if (!budget.Take(0, s.size())) return nullptr;
      if (g_utf8_validate_len(s.data(), s.size(), nullptr)) return BytesVariant(s);
      // The repaired string is a temporary, which is enough because BytesVariant copies the bytes
      // before it returns.
      return BytesVariant(ValidUtf8(s));
    }
    case VTYPE_LIST:
      // The outermost list has depth 0. FillList applies the same limit, so what is written here
      // is not cut shorter on reading.
      if (depth < kMaxListDepth) {
        if (CefRefPtr<CefListValue> nested = list.GetList(i)) return ListToVariantAt(*nested, depth + 1, budget);
      }
      break;
    default: break;
  }
  return Null();
}

bool FillList(CefListValue& list, GVariant* array, int depth, ListBudget& budget) {
  gsize n = g_variant_n_children(array);
  // The count comes from the variant, so it is charged before SetSize allocates for it.
  if (!budget.Take(n, 0)) return false;
  list.SetSize(n);
  for (gsize i = 0; i < n; ++i) {
    // Each child of an "av" is itself a box; the second call takes out the value, whose type
    // decides the case.
    g_autoptr(GVariant) boxed = g_variant_get_child_value(array, i);
    g_autoptr(GVariant) v = g_variant_get_variant(boxed);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) {
      list.SetBool(i, g_variant_get_boolean(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) {
      list.SetInt(i, g_variant_get_int32(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) {
      list.SetDouble(i, g_variant_get_double(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_BYTESTRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) {
      std::string_view bytes = BytesOf(v);
      if (!budget.Take(0, bytes.size())) return false;
      if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr))
        list.SetString(i, std::string(bytes));
      else
        list.SetString(i, ValidUtf8(bytes));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE("av")) && depth < kMaxListDepth) {
      CefRefPtr<CefListValue> nested = CefListValue::Create();
      // On failure the lists are left partly filled; VariantToList clears the outermost one.
      if (!FillList(*nested, v, depth + 1, budget)) return false;
      list.SetList(i, nested);
    } else {
      list.SetNull(i);
    }
  }
  return true;
}

}  // namespace

GVariant* ListToVariant(const CefListValue& list) {
  ListBudget budget;
  return ListToVariantAt(list, 0, budget);
}

// Whatever target held is dropped. On false (null, another type or a refused budget) it is empty,
// never half filled.
bool VariantToList(GVariant* variant, CefListValue& target) {
  target.Clear();
  ListBudget budget;
  if (variant && g_variant_is_of_type(variant, G_VARIANT_TYPE("av")) && FillList(target, variant, 0, budget))
    return true;
  target.Clear();
  return false;
}

GVariant* PageMessageToVariant(const CefProcessMessage& message, const std::string& origin) {
  // Converted first because only this step can fail, so there is nothing else to release on the
  // early return.
  GVariant* args = ListToVariant(*message.GetArgumentList());
  if (!args) return nullptr;
  const std::string name = message.GetName();
  // A GVariant string must be valid UTF-8, hence the repair of the origin; the name goes as bytes.
  // The tuple takes over all three new variants.
  GVariant* parts[] = {BytesVariant(name), g_variant_new_string(ValidUtf8(origin).c_str()), args};
  return g_variant_new_tuple(parts, 3);
}

CefRefPtr<CefProcessMessage> PageMessageFromVariant(GVariant* variant) {
  // This one check of the whole type allows the three children below to be read without checks of
  // their own.
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(aysav)"))) return nullptr;
  g_autoptr(GVariant) name = g_variant_get_child_value(variant, 0);
  g_autoptr(GVariant) origin = g_variant_get_child_value(variant, 1);
  g_autoptr(GVariant) args = g_variant_get_child_value(variant, 2);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(BytesOf(name)));
  if (!VariantToList(args, *message->GetArgumentList())) return nullptr;
  message->SetFrameOrigin(g_variant_get_string(origin, nullptr));
  return message;
}

// The bytes "a", NUL, 0xFF come out as "a", NUL, U+FFFD: the first piece ends at the NUL, which is
// copied by hand, and the second is repaired to three bytes, five in all.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // g_utf8_make_valid would turn NULs into U+FFFD too: it works between them.
  for (size_t start = 0; start <= text.size();) {
    size_t nul = text.find('\0', start);
    size_t end = nul == std::string_view::npos ? text.size() : nul;
    g_autofree char* piece = g_utf8_make_valid(text.data() + start, static_cast<gssize>(end - start));
    out += piece;
    if (nul == std::string_view::npos) break;
    out += '\0';
    start = nul + 1;
  }
  return out;
}

// The view points into the variant and is valid only as long as that is held. Types other than
// string and byte array give an empty view.
std::string_view BytesOf(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    gsize length = 0;
    const char* text = g_variant_get_string(value, &length);
    return {text, length};
  }
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) return {};
  gsize length = 0;
  const void* data = g_variant_get_fixed_array(value, &length, 1);
  return {static_cast<const char*>(data), length};
}

// Copies the bytes, so the caller's buffer may go away afterwards.
GVariant* BytesVariant(std::string_view bytes) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

}  // namespace quorvel::webkit
