// INI files the way the Windows profile functions read and write them, so that
// a file written on Windows works here too: section and key names in any case,
// blanks around names and values, ";" (and "#") comment lines, a UTF-8
// byte-order mark, LF or CRLF line ends. Writing changes the key's own line,
// or adds one in the file's line ends, and keeps every other byte. GLib's key
// files cannot: they refuse ";" comments and rewrite the whole file.
#include "platform/profile.h"

#include <glib.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
  enum Kind { kBlank, kComment, kSection, kKey };
  Kind kind = kBlank;
  size_t begin = 0;        // offset of the line in the file
  size_t text_end = 0;     // where its line end (if any) begins
  size_t end = 0;          // after its line end
  std::string name;        // section or key, trimmed
  size_t value_begin = 0;  // keys: the value, after "=" and blanks
};

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(const std::string& a, const std::string& b) { return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0; }

// The file's lines, or nothing when it is not an INI file: a NUL byte, a line
// that is no section, key, comment or blank, or a key before any section.
std::optional<std::vector<Line>> Parse(const std::string& bytes) {
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  std::vector<Line> lines;
  bool in_section = false;
  size_t pos = bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < bytes.size()) {
    Line line;
    line.begin = pos;
    size_t newline = bytes.find('\n', pos);
    line.end = newline == std::string::npos ? bytes.size() : newline + 1;
    line.text_end = newline == std::string::npos ? bytes.size() : newline;
    if (line.text_end > pos && bytes[line.text_end - 1] == '\r') --line.text_end;
    std::string_view text = Trim(std::string_view(bytes).substr(pos, line.text_end - pos));
    if (text.empty()) {
      line.kind = Line::kBlank;
    } else if (text[0] == ';' || text[0] == '#') {
      line.kind = Line::kComment;
    } else if (text[0] == '[') {
      size_t close = text.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      line.kind = Line::kSection;
      line.name = Trim(text.substr(1, close - 1));
      in_section = true;
    } else {
      size_t equals = text.find('=');
      if (equals == std::string_view::npos || !in_section) return std::nullopt;
      line.kind = Line::kKey;
      line.name = Trim(text.substr(0, equals));
      const size_t after_equals = static_cast<size_t>(text.data() - bytes.data()) + equals + 1;
      line.value_begin = bytes.find_first_not_of(" \t", after_equals);
      if (line.value_begin == std::string::npos || line.value_begin > line.text_end) line.value_begin = line.text_end;
    }
    lines.push_back(std::move(line));
    pos = lines.back().end;
  }
  return lines;
}

// Indexes into lines: the first section of that name (lines.size() if none),
// the first line after it that belongs to the next section, and the key's
// line in it (lines.size() if none).
struct Place {
  size_t section, section_end, key;
};

Place Find(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
  Place place{lines.size(), lines.size(), lines.size()};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::kSection && SameName(lines[i].name, section)) {
      place.section = i;
      break;
    }
  }
  for (size_t i = place.section + 1; i < lines.size(); ++i) {
    if (lines[i].kind == Line::kSection) {
      place.section_end = i;
      break;
    }
    if (lines[i].kind == Line::kKey && place.key == lines.size() && SameName(lines[i].name, key)) place.key = i;
  }
  return place;
}

bool ReadFile(const std::string& path, std::string* bytes, bool* missing) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    *missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    g_error_free(error);
    return false;
  }
  bytes->assign(contents, length);
  g_free(contents);
  return true;
}

}  // namespace

int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path) {
  std::string bytes;
  bool missing = false;
  if (!ReadFile(path, &bytes, &missing)) return default_value;
  std::optional<std::vector<Line>> lines = Parse(bytes);
  if (!lines) return default_value;
  Place place = Find(*lines, section, key);
  if (place.key == lines->size()) return default_value;
  const Line& line = (*lines)[place.key];
  std::string value = bytes.substr(line.value_begin, line.text_end - line.value_begin);
  // Like the Windows reader: leading digits count, whatever follows them.
  gint64 number = g_ascii_strtoll(value.c_str(), nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
  std::string bytes;
  bool missing = false;
  if (!ReadFile(path, &bytes, &missing) && !missing) return false;
  std::optional<std::vector<Line>> lines = Parse(bytes);
  if (!lines) return false;

  // New lines take the file's own line ends.
  size_t first_newline = bytes.find('\n');
  const std::string eol = first_newline != std::string::npos && first_newline > 0 && bytes[first_newline - 1] == '\r'
                              ? "\r\n"
                              : "\n";
  const std::string entry = key + "=" + value + eol;
  Place place = Find(*lines, section, key);
  if (place.key != lines->size()) {
    const Line& line = (*lines)[place.key];
    bytes.replace(line.value_begin, line.text_end - line.value_begin, value);
  } else if (place.section != lines->size()) {
    // After the section's last line that is not blank.
    size_t last = place.section;
    for (size_t i = place.section + 1; i < place.section_end; ++i)
      if ((*lines)[i].kind != Line::kBlank) last = i;
    const Line& after = (*lines)[last];
    bytes.insert(after.end, after.end == after.text_end ? eol + entry : entry);
  } else {
    if (!bytes.empty() && bytes.back() != '\n') bytes += eol;
    bytes += "[" + section + "]" + eol + entry;
  }
  // Written beside it, then renamed over it: a reader never sees half a file.
  return g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

}  // namespace platform
