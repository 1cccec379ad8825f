/*
 * Trims the datagram to its text, then classifies that by prefix and length.
 */
#include "callerid/caller_datagram.h"

#include <string_view>

CallerDatagram ParseCallerDatagram(const char* data, size_t len) {
  if (len > kCallerDatagramBytes) len = kCallerDatagramBytes;
  std::string_view text(data, len);
  // Without a NUL, find returns npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  CallerDatagram out;
  if (!text.starts_with("tel:")) return out;
  if (text.size() < kCallerMinTextBytes) {
    out.kind = CallerDatagram::kTooShort;
    return out;
  }
  out.kind = CallerDatagram::kNumber;
  out.number.assign(text.substr(4));
  return out;
}
