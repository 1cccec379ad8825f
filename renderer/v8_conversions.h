// Conversions between page values and process-message lists.
#pragma once

#include "cef/cef_v8.h"
#include "cef/cef_values.h"

// Deeper nesting than this is cut: the entries below become null, so that a
// page cannot exhaust the stack with an array nested a million times.
inline constexpr int kMaxConversionDepth = 64;

void CopyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target, int depth = 0);
void CopyV8ValueToList(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value, int depth = 0);
void CopyListToV8Array(CefRefPtr<CefListValue> source, CefRefPtr<CefV8Value> target, int depth = 0);
void CopyListEntryToV8(CefRefPtr<CefV8Value> target, int index, CefRefPtr<CefListValue> source, int depth = 0);
