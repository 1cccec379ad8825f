// Page values made into process-message lists (the other way is
// CefV8Value::CreateArrayFromList).
#pragma once

#include "cef/cef_v8.h"
#include "cef/cef_values.h"

// Arrays nested deeper than kMaxListDepth are cut: the entries below become
// null. Page to list is bounded by a ListBudget: an array's length counts in
// full before any of its entries is read, so a sparse array of great length
// costs nothing to refuse. False when the page's value is beyond the budget;
// the list is then incomplete and must not be sent.
bool CopyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target);
bool CopyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target, ListBudget& budget,
                       int depth = 0);
bool CopyV8ValueToList(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value, ListBudget& budget,
                       int depth = 0);
