/*
 * Copies a page's array into a message list by mutual recursion: the array function walks the
 * entries and the value function calls it back for nested arrays. One budget is shared by the
 * whole tree, and a false from any level ends the copy.
 */
#include "renderer/v8_conversions.h"

bool CopyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target) {
  ListBudget budget;
  return CopyV8ArrayToList(source, target, budget);
}

bool CopyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target, ListBudget& budget,
                       int depth) {
  int n = source->GetArrayLength();
  // An empty array is a success and leaves the target as it was.
  if (n <= 0) return true;
  if (!budget.Take(static_cast<size_t>(n), 0)) return false;
  target->SetSize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (!CopyV8ValueToList(target, i, source->GetValue(i), budget, depth)) return false;
  return true;
}

bool CopyV8ValueToList(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value, ListBudget& budget,
                       int depth) {
  if (!value) return true;
  if (value->IsArray()) {
    // Too deep is not a failure: the entry stays null and the copy goes on.
    if (depth >= kMaxListDepth) return true;
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    if (!CopyV8ArrayToList(value, nested, budget, depth + 1)) return false;
    target->SetList(index, nested);
  } else if (value->IsString()) {
    CefString text = value->GetStringValue();
    if (!budget.Take(0, text.size())) return false;
    target->SetString(index, std::move(text));
  } else if (value->IsBool()) {
    target->SetBool(index, value->GetBoolValue());
  } else if (value->IsInt()) {
    // Tested before IsDouble, so whole numbers travel as ints.
    target->SetInt(index, value->GetIntValue());
  } else if (value->IsDouble()) {
    target->SetDouble(index, value->GetDoubleValue());
  }
  // Anything else stays null.
  return true;
}
