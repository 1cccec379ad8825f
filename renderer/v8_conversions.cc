#include "renderer/v8_conversions.h"

void CopyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target, int depth) {
  int n = source->GetArrayLength();
  if (n <= 0) return;
  target->SetSize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) CopyV8ValueToList(target, i, source->GetValue(i), depth);
}

void CopyV8ValueToList(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value, int depth) {
  if (!value) return;
  if (value->IsArray()) {
    if (depth >= kMaxListDepth) return;
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    CopyV8ArrayToList(value, nested, depth + 1);
    target->SetList(index, nested);
  } else if (value->IsString()) {
    target->SetString(index, value->GetStringValue());
  } else if (value->IsBool()) {
    target->SetBool(index, value->GetBoolValue());
  } else if (value->IsInt()) {
    target->SetInt(index, value->GetIntValue());
  } else if (value->IsDouble()) {
    target->SetDouble(index, value->GetDoubleValue());
  }
  // Anything else stays null.
}

void CopyListToV8Array(CefRefPtr<CefListValue> source, CefRefPtr<CefV8Value> target, int depth) {
  int n = static_cast<int>(source->GetSize());
  for (int i = 0; i < n; ++i) CopyListEntryToV8(target, i, source, depth);
}

void CopyListEntryToV8(CefRefPtr<CefV8Value> target, int index, CefRefPtr<CefListValue> source, int depth) {
  CefRefPtr<CefV8Value> value;
  switch (source->GetType(index)) {
    case VTYPE_BOOL: value = CefV8Value::CreateBool(source->GetBool(index)); break;
    case VTYPE_INT: value = CefV8Value::CreateInt(source->GetInt(index)); break;
    case VTYPE_DOUBLE: value = CefV8Value::CreateDouble(source->GetDouble(index)); break;
    case VTYPE_STRING: value = CefV8Value::CreateString(source->GetString(index)); break;
    case VTYPE_LIST:
      if (depth < kMaxListDepth) {
        CefRefPtr<CefListValue> nested = source->GetList(index);
        value = CefV8Value::CreateArray(static_cast<int>(nested->GetSize()));
        CopyListToV8Array(nested, value, depth + 1);
        break;
      }
      [[fallthrough]];
    default: value = CefV8Value::CreateNull(); break;
  }
  target->SetValue(index, value);
}
