/*
 * Reads typed entries out of a list and compares two lists. The getters check the index and then
 * the entry's type tag, so a bad index or a wrong type gives an empty default, not an error;
 * GetType tells such a default from a stored one. The number getters alone convert between types.
 */
#include "cef/cef_values.h"

CefValueType CefListValue::GetType(size_t index) const {
  return index < entries_.size() ? entries_[index].type : VTYPE_INVALID;
}

bool CefListValue::GetBool(size_t index) const {
  return index < entries_.size() && entries_[index].type == VTYPE_BOOL && entries_[index].b;
}

int CefListValue::GetInt(size_t index) const {
  if (index >= entries_.size()) return 0;
  const Entry& e = entries_[index];
  switch (e.type) {
    case VTYPE_INT: return e.i;
    // Truncates toward zero: 2.9 reads as 2 and -2.9 as -2.
    case VTYPE_DOUBLE: return static_cast<int>(e.d);
    case VTYPE_BOOL: return e.b ? 1 : 0;
    default: return 0;
  }
}

double CefListValue::GetDouble(size_t index) const {
  if (index >= entries_.size()) return 0;
  const Entry& e = entries_[index];
  // A bool is not converted here: a stored true reads as 1 through GetInt but as 0 through
  // GetDouble.
  return e.type == VTYPE_DOUBLE ? e.d : e.type == VTYPE_INT ? e.i : 0;
}

CefString CefListValue::GetString(size_t index) const {
  return index < entries_.size() && entries_[index].type == VTYPE_STRING ? entries_[index].s : CefString();
}

std::string_view CefListValue::GetStringView(size_t index) const {
  return index < entries_.size() && entries_[index].type == VTYPE_STRING ? std::string_view(entries_[index].s)
                                                                         : std::string_view();
}

CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const {
  return index < entries_.size() && entries_[index].type == VTYPE_LIST ? entries_[index].list : nullptr;
}

bool CefListValue::IsEqual(const CefListValue& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& a = entries_[i];
    const Entry& b = other.entries_[i];
    // Types must match before values count, so int 1 and double 1.0 differ.
    if (a.type != b.type) return false;
    switch (a.type) {
      case VTYPE_BOOL: if (a.b != b.b) return false; break;
      case VTYPE_INT: if (a.i != b.i) return false; break;
      case VTYPE_DOUBLE: if (a.d != b.d) return false; break;
      case VTYPE_STRING: if (a.s != b.s) return false; break;
      // SetList stores a null list as VTYPE_NULL, so the pointer is set here.
      case VTYPE_LIST: if (!a.list->IsEqual(*b.list)) return false; break;
      default: break;
    }
  }
  return true;
}
