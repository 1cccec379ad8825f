/*
 * Turns the name a page suggests into a plain file name, judges from a name what kind of file it
 * is, and derives numbered or shortened variants. The cleaning decodes UTF-8 strictly, so unwanted
 * characters are recognised as code points rather than bytes. The functions that classify or vary
 * a name do no cleaning of their own and take it as given. Nothing here keeps state between calls.
 */
#include "browser/download_names.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

// Decodes one UTF-8 character at text[i]; returns its length, or 0 for a
// byte that starts no valid character (overlong forms and surrogates too).
size_t DecodeUtf8(const std::string& text, size_t i, char32_t* out) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  size_t length;
  // min is the smallest value that needs this length. The bytes C0 80 decode to 0, below 0x80, and
  // are rejected as overlong.
  char32_t value, min;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *out = value;
  return length;
}

// Characters that have no place in a file name shown to the user: controls,
// and the marks that reorder text so that "gpj.exe" can read as "exe.jpg".
bool IsUnwanted(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string ReduceToFileName(const std::string& suggested) {
  std::string clean;
  for (size_t i = 0; i < suggested.size();) {
    char32_t c;
    size_t length = DecodeUtf8(suggested, i, &c);
    if (length == 0) {
      // Only the bad byte is skipped, not the length its lead promised: in E6 41 the E6 goes and
      // the "A" stays.
      ++i;
      continue;
    }
    if (!IsUnwanted(c)) clean.append(suggested, i, length);
    i += length;
  }
  // Folders, whichever separator the page used.
  size_t slash = clean.find_last_of("/\\");
  // The cut comes before the dots are trimmed, so "../.profile" becomes ".profile" and then
  // "profile".
  if (slash != std::string::npos) clean.erase(0, slash + 1);
  // No hidden files, no "." or "..".
  size_t first = clean.find_first_not_of(". ");
  if (first == std::string::npos) return "";
  clean.erase(0, first);
  clean.erase(clean.find_last_not_of(' ') + 1);
  return clean;
}

bool IsPackageName(const std::string& name) {
  return name.find(".exe") != std::string::npos || IsDebianPackageName(name);
}

bool IsDebianPackageName(const std::string& name) {
  constexpr std::string_view kSuffix = ".deb";
  return name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

std::string FileExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot);
}

platform::FileFilter SaveDialogFilter(const std::string& name) {
  if (name.find(".xl") != std::string::npos) return {"Microsft Excel 工作表(*.xls)", {"*.xls"}, {}};
  std::string extension = FileExtension(name);
  return {"(*" + extension + ")", {"*" + extension}, {}};
}

std::string NumberedName(const std::string& name, int n) {
  size_t dot = name.rfind('.');
  std::string number = " (" + std::to_string(n) + ")";
  // A leading dot starts no extension here, so ".profile" becomes ".profile (1)".
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

std::string ShortenedName(const std::string& name, size_t max_bytes) {
  if (name.size() <= max_bytes) return name;
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  // An extension of exactly max_bytes is refused too, as it leaves no room for a stem.
  if (extension.size() >= max_bytes) return "";
  // name[keep] is the first byte dropped. For "文件.exe" (10 bytes) and a limit of 9, keep starts at
  // 5, inside the second character, and backs up to 3, giving "文.exe".
  size_t keep = max_bytes - extension.size();
  // Back to the start of a character: never half of one.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string stem = name.substr(0, keep);
  // A cut just after a blank would leave it before the extension: "a b.exe" cut to 6 bytes gives
  // "a.exe".
  stem.erase(stem.find_last_not_of(' ') + 1);
  if (stem.empty()) return "";
  return stem + extension;
}

std::string PrintableForLog(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      // Four characters, such as \x0A, and the terminating null.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
