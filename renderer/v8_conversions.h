// Conversions between page values and process-message lists.
#pragma once

#include "cef/cef_v8.h"
#include "cef/cef_values.h"

// Arrays nested deeper than kMaxListDepth are cut: the entries below become null.
void CopyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target, int depth = 0);
void CopyV8ValueToList(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value, int depth = 0);
void CopyListToV8Array(CefRefPtr<CefListValue> source, CefRefPtr<CefV8Value> target, int depth = 0);
void CopyListEntryToV8(CefRefPtr<CefV8Value> target, int index, CefRefPtr<CefListValue> source, int depth = 0);
